#include "link/meter_session.h"

#include "core/shell/app_rules.h"
#include "core/system/byte_path.h"
#include "link/meter_line.h"
#include "link/open_error.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

QString unknownSpeedText(const QByteArray& portName, std::int32_t baud)
{
    QStringList speeds;
    for (const int known : lineBauds())
        speeds << QString::number(known);
    return QStringLiteral("%1: the line cannot be set to %2 baud (only %3)")
        .arg(displayPath(portName), QString::number(baud), speeds.join(QStringLiteral(", ")));
}

} // namespace

MeterSession::MeterSession(QObject* parent) : QObject(parent)
{
    connect(&journal_, &JournalKeeper::started, this, &MeterSession::journalStarted);
    connect(&journal_, &JournalKeeper::failed, this, &MeterSession::journalFailed);
    connect(&journal_, &JournalKeeper::continued, this, &MeterSession::journalContinued);
}

MeterSession::~MeterSession()
{
    connection_.stop();
    journal_.end();
}

template <typename Work> void MeterSession::queue(std::uint64_t generation, Work work)
{
    mailbox_.post([this, generation, work = std::move(work)] {
        if (generation == generation_)
            work();
    });
}

bool MeterSession::failStart(StartFailure::Step step, const QString& reason)
{
    emit startFailed(StartFailure{step, reason});
    return false;
}

bool MeterSession::start(const QString& portName, int samplingRate)
{
    return startDevice(portName.toLocal8Bit(), samplingRate);
}

bool MeterSession::startDevice(const QByteArray& portName, int samplingRate)
{
    if (connection_.inUse())
        return failStart(StartFailure::Step::AlreadyOpen);
    if (portName.isEmpty())
        return failStart(StartFailure::Step::NoPort);

    const std::string path = devicePathBytes(portName).toStdString();
    const ProtocolFamily& family = protocolFamily(protocol_);
    const LineSettings meterLine = line();
    // Said, never read at another speed: the meter would be heard as noise.
    if (speedForBaud(meterLine.baud) == B0)
        return failStart(StartFailure::Step::OpenPort, unknownSpeedText(portName, meterLine.baud));
    connection_.setLine(meterLine, family.hostSends);
    std::error_code openError;
    if (!connection_.openPort(path, openError))
        return failStart(StartFailure::Step::OpenPort,
                         QString::fromStdString(describeOpenError(openError, path)));

    // Read here, before the reader may open the port again on its own thread.
    lineNote_ = QString::fromStdString(connection_.lineNote());

    // A new connection: nothing an earlier one queued may reach the views, and no
    // reading of an earlier one waits for a slot.
    const std::uint64_t generation = ++generation_;
    recording_.pending.clear();

    // The frame last handed over, when repeats are skipped. The hooks all run on
    // the reader thread, so it is theirs alone. A blank forgets it: the frame that
    // ends a silence or a lost line is shown even when it is the same.
    auto lastHanded = std::make_shared<std::optional<MeterFrame>>();
    ReaderHooks hooks;
    hooks.meterFrameSink = [this, generation, lastHanded,
                            skipRepeats = repeatedFramesSkipped_](const ArrivedFrame& arrived) {
        if (skipRepeats) {
            if (*lastHanded == arrived.frame)
                return;
            *lastHanded = arrived.frame;
        }
        queue(generation, [this, arrived] { acceptFrame(arrived); });
    };
    hooks.lineLost = [this, generation, lastHanded](const std::string& reason) {
        lastHanded->reset();
        queue(generation, [this, reason] { noteLineLost(QString::fromStdString(reason)); });
    };
    // What is said of the line keeps its place among the rows.
    hooks.lineRestored = [this, generation] {
        queue(generation, [this] { journal_.afterRows([this] { emit lineRestored(); }); });
    };
    hooks.silence = [this, generation, lastHanded](bool silent) {
        if (silent)
            lastHanded->reset();
        queue(generation, [this, silent] {
            journal_.afterRows([this, silent] { emit silenceChanged(silent); });
        });
    };
    auto requestShow = [this, generation](std::uint64_t ticket) {
        queue(generation, [this, ticket] { showPendingSample(ticket); });
    };

    // After an unplug the port's stable name is tried first: a re-plugged
    // adapter shows up under it whatever its new number, and the old number may
    // meanwhile be another adapter's. Then the same path again.
    ReaderSettings settings = readerSettings_;
    settings.family = &family;
    if (const std::string stable = connection_.reopenName(); !stable.empty() && stable != path)
        settings.reopenPaths.push_back(stable);
    settings.reopenPaths.push_back(path);

    if (!connection_.startThreads(samplingRate, std::move(hooks), std::move(settings),
                                  std::move(requestShow)))
        return failStart(StartFailure::Step::StartThreads);
    running_ = true;
    emit started();
    journal_.begin();
    return true;
}

void MeterSession::stop()
{
    connection_.stop();
    ++generation_;
    settleWaitingSample();
    journal_.showWaitingNow();
    journal_.end();
    running_ = false;
    emit stopped();
}

void MeterSession::settleWaitingSample()
{
    // The threads have ended: nothing replaces the waiting sample any more.
    const std::optional<TakenSample> waiting = recording_.pending.take();
    // Its slot had come and the GUI thread had not got to it yet: show it now
    // rather than lose it. Otherwise it was never due: it is dropped.
    if (connection_.handOver().claimPending() && waiting)
        showSample(*waiting);
}

void MeterSession::reset()
{
    // The waiting sample stays waiting, and becomes the first of the new
    // recording at its slot. Only this thread touches the store: no sample can
    // slip in between here and the restart.
    connection_.handOver().cancel();
    // Rows of the recording that ends are shown in it, not in the new one.
    journal_.showWaitingNow();
    recording_.store.restart();
    recording_.lastMode = Mode::None;
    samplesRecorded_ = 0;
    rowsHandedOver_ = 0;
    startNewRun(maxMin_);
    emit maxMinChanged(maxMin_.boxes);
    emit recordingReset();
    if (isRunning())
        journal_.begin();        // a new recording, a new file
    connection_.notifyWorkers(); // the waiting sample is due again
}

void MeterSession::setPaused(bool paused)
{
    recording_.paused.store(paused ? 1 : 0, std::memory_order_release);
    connection_.notifyWorkers();
}

void MeterSession::acceptFrame(const ArrivedFrame& arrived)
{
    const MeterFrame& frame = arrived.frame;
    if (frame.protocol == Protocol::Fs9721) {
        ReadingFrame segments{};
        std::copy_n(frame.bytes.begin(), segments.size(), segments.begin());
        emit frameAccepted(segments);
    }
    emit meterFrameAccepted(frame);
    if (arrived.reading)
        emit frameRead(*arrived.reading, arrived.arrivedAt);
}

LineSettings MeterSession::line() const
{
    LineSettings line = protocolFamily(protocol_).line;
    if (baud_ > 0)
        line.baud = baud_;
    line.dtr = dtrOverride_.value_or(line.dtr);
    line.rts = rtsOverride_.value_or(line.rts);
    return line;
}

void MeterSession::showPendingSample(std::uint64_t ticket)
{
    // A request that Reset cancelled or a newer request replaced is not shown.
    if (!connection_.handOver().claim(ticket))
        return;
    if (const std::optional<TakenSample> sample = recording_.pending.take())
        showSample(*sample);
}

void MeterSession::showSample(const TakenSample& sample)
{
    // Shown once it is in the journal's file (at once without a journal): a
    // crash never loses a row any view showed, and a disk that holds the
    // writer up holds the rows back, not the GUI thread.
    const quint64 index = rowsHandedOver_++;
    journal_.write(index, sample.reading, sample.takenAt,
                   [this, sample, index] { recordRow(sample, index); });
}

void MeterSession::recordRow(const TakenSample& sample, quint64 index)
{
    const MeterReading& reading = sample.reading;
    const LocalTime& takenAt = sample.takenAt;

    // Appended here, on the thread that paints from the store: a wrap (and its
    // new run) happens between two paints, never during one.
    recording_.store.appendSample(reading.value, takenAt);
    const MaxMinUpdate update =
        applyMaxMin(reading, formatTimeOfDay(takenAt), recording_.lastMode, maxMin_);
    if (update.newRun)
        recording_.store.setModeStart(modeStartFor(recording_.store.count()));
    if (update.boxesChanged)
        emit maxMinChanged(maxMin_.boxes);
    ++samplesRecorded_;
    emit sampleRecorded(reading, index, takenAt);
}

void MeterSession::noteLineLost(const QString& reason)
{
    // The sample taken before the line went is settled first, shown now rather
    // than at its slot (it carries its own time): every view gets rows and
    // events in the order they happened, and hears of the loss at once, not an
    // interval later. While an export holds the recording still it waits.
    if (recording_.paused.load(std::memory_order_acquire) == 0) {
        if (const std::optional<TakenSample> waiting = recording_.pending.take())
            showSample(*waiting);
    }
    journal_.afterRows([this, reason] { emit lineLost(reason); });
}
