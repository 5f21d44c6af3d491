#include "link/meter_session.h"

#include "core/record/journal_format.h"
#include "core/shell/app_rules.h"
#include "core/system/byte_path.h"
#include "link/port_discovery.h"
#include "link/serial_port.h"

#include <memory>
#include <optional>

MeterSession::MeterSession(QObject* parent) : QObject(parent) {}

MeterSession::~MeterSession()
{
    connection_.stop();
    journal_.close();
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
    if (connection_.isOpen())
        return failStart(StartFailure::Step::AlreadyOpen);
    if (portName.isEmpty())
        return failStart(StartFailure::Step::NoPort);

    const std::string path = devicePathBytes(portName).toStdString();
    std::error_code openError;
    if (!connection_.openPort(path, openError))
        return failStart(StartFailure::Step::OpenPort,
                         QString::fromStdString(describeOpenError(openError, path)));

    // A new connection: nothing an earlier one queued may reach the views, and no
    // reading of an earlier one waits for a slot.
    const std::uint64_t generation = ++generation_;
    recording_.pending.clear();

    // The frame last handed over, when repeats are skipped. The hooks all run on
    // the reader thread, so it is theirs alone. A blank forgets it: the frame that
    // ends a silence or a lost line is shown even when it is the same.
    auto lastHanded = std::make_shared<std::optional<ReadingFrame>>();
    ReaderHooks hooks;
    hooks.frameSink = [this, generation, lastHanded,
                       skipRepeats = repeatedFramesSkipped_](const ReadingFrame& frame) {
        if (skipRepeats) {
            if (*lastHanded == frame)
                return;
            *lastHanded = frame;
        }
        queue(generation, [this, frame] { acceptFrame(frame); });
    };
    hooks.lineLost = [this, generation, lastHanded](const std::string& reason) {
        lastHanded->reset();
        queue(generation, [this, reason] { emit lineLost(QString::fromStdString(reason)); });
    };
    hooks.lineRestored = [this, generation] { queue(generation, [this] { emit lineRestored(); }); };
    hooks.silence = [this, generation, lastHanded](bool silent) {
        if (silent)
            lastHanded->reset();
        queue(generation, [this, silent] { emit silenceChanged(silent); });
    };
    auto requestShow = [this, generation](std::uint64_t ticket) {
        queue(generation, [this, ticket] { showPendingSample(ticket); });
    };

    // After an unplug the same path is tried again, and the adapter's stable name,
    // under which a re-plugged adapter shows up whatever its new ttyUSB number.
    ReaderSettings settings = readerSettings_;
    settings.reopenPaths = {path};
    if (const QString stable = stableNameFor(QString::fromLocal8Bit(path)); !stable.isEmpty())
        settings.reopenPaths.push_back(stable.toStdString());

    if (!connection_.startThreads(samplingRate, std::move(hooks), std::move(settings),
                                  std::move(requestShow)))
        return failStart(StartFailure::Step::StartThreads);
    running_ = true;
    emit started();
    openJournal();
    return true;
}

void MeterSession::stop()
{
    connection_.stop();
    ++generation_;
    settleWaitingSample();
    journal_.close();
    journalHeld_ = false;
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
    recording_.store.restart();
    recording_.lastMode = Mode::None;
    samplesRecorded_ = 0;
    startNewRun(maxMin_);
    emit maxMinChanged(maxMin_.boxes);
    emit recordingReset();
    if (isRunning())
        openJournal();           // a new recording, a new file
    connection_.notifyWorkers(); // the waiting sample is due again
}

void MeterSession::setPaused(bool paused)
{
    recording_.paused.store(paused ? 1 : 0, std::memory_order_release);
    connection_.notifyWorkers();
}

void MeterSession::acceptFrame(const ReadingFrame& frame)
{
    emit frameAccepted(frame);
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

    // On disk before on screen: a row any view showed is in the journal.
    const quint64 index = samplesRecorded_++;
    journal(index, reading, takenAt);
    emit sampleRecorded(reading, index, takenAt);
}

void MeterSession::openJournal()
{
    journalHeld_ = false;
    if (journalDirectory_.isEmpty())
        return;
    QString reason;
    if (!journal_.open(journalDirectory_, LocalTime::now(), reason)) {
        holdJournal();
        emit journalFailed(reason);
        return;
    }
    emit journalStarted(journal_.path());
}

void MeterSession::holdJournal()
{
    // Tried again on the journal's disk thread, quietly: that it cannot be
    // written was said, and is said again only once it can.
    journal_.retryOpen(journalDirectory_, std::chrono::milliseconds(journalRetryMs_));
    journalHeld_ = true;
}

bool MeterSession::resumeJournal()
{
    if (!journalHeld_ || !journal_.adoptReopened())
        return false;
    journalHeld_ = false;
    emit journalContinued(journal_.path(), QStringLiteral("it can be written again"));
    return true;
}

void MeterSession::journal(quint64 index, const MeterReading& reading, const LocalTime& takenAt)
{
    if (!journal_.isOpen() && !resumeJournal())
        return;
    const QByteArray line = journalLine(index, rowFor(reading, timeOfDayMs(takenAt)), takenAt);
    QString reason;
    Journal::Append appended = journal_.append(line, reason);
    if (appended == Journal::Append::Gone) {
        // Deleted or replaced under us: rows written on would be lost with it.
        const QString gone = journal_.path();
        journal_.close();
        if (!journal_.open(journalDirectory_, LocalTime::now(), reason)) {
            holdJournal();
            emit journalFailed(reason);
            return;
        }
        emit journalContinued(journal_.path(),
                              QStringLiteral("%1 was deleted or replaced").arg(gone));
        appended = journal_.append(line, reason);
    }
    if (appended == Journal::Append::Written)
        return;
    // Said once; the recording goes on in memory, and on disk again when it can.
    holdJournal();
    emit journalFailed(reason);
}
