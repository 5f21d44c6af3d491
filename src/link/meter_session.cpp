#include "link/meter_session.h"

#include "core/app_rules.h"
#include "link/serial_port.h"

MeterSession::MeterSession(QObject* parent) : QObject(parent) {}

MeterSession::~MeterSession()
{
    connection_.stop();
    recording_.portRunning.store(0, std::memory_order_release);
}

bool MeterSession::start(const QString& portName, int samplingRate)
{
    if (connection_.isOpen()) {
        emit error(QStringLiteral("please close port fist"),
                   QStringLiteral("please close port fist"));
        return false;
    }

    const std::string path = devicePathFor(portName).toStdString();
    std::error_code openError;
    if (!connection_.openPort(path, openError)) {
        emit error(QStringLiteral("open port error\n") +
                       QString::fromStdString(describeOpenError(openError, path)),
                   QStringLiteral("error"));
        return false;
    }

    // A new connection: nothing an earlier one queued may reach the views, and a
    // sample is wanted at once.
    const std::uint64_t generation = ++generation_;
    recording_.sampleReady.store(0, std::memory_order_release);

    ReaderHooks hooks;
    hooks.frameSink = [this, generation](const ReadingFrame& frame) {
        QMetaObject::invokeMethod(
            this, [this, frame, generation] { acceptFrame(frame, generation); },
            Qt::QueuedConnection);
    };
    auto requestShow = [this, generation](std::uint64_t ticket) {
        QMetaObject::invokeMethod(
            this, [this, ticket, generation] { showPendingSample(ticket, generation); },
            Qt::QueuedConnection);
    };
    if (!connection_.startThreads(samplingRate, std::move(hooks), std::move(requestShow))) {
        emit error(QStringLiteral("open thread error,try again"), QStringLiteral("error"));
        return false;
    }
    recording_.portRunning.store(1, std::memory_order_release);
    emit started();
    return true;
}

void MeterSession::stop()
{
    connection_.stop();
    ++generation_;
    settleWaitingSample();
    recording_.portRunning.store(0, std::memory_order_release);
    emit stopped();
}

void MeterSession::settleWaitingSample()
{
    if (recording_.sampleReady.load(std::memory_order_acquire) == 0)
        return;
    // Its interval had run out and the GUI thread had not got to it yet: show it
    // now rather than lose it. Otherwise it was never due: take it back.
    if (connection_.handOver().claimPending())
        showSample();
    else
        recording_.store.withdrawNewest();
    recording_.sampleReady.store(0, std::memory_order_release);
}

void MeterSession::reset()
{
    connection_.handOver().cancel(); // a waiting sample is not shown now
    const int pausedBefore = recording_.paused.exchange(1, std::memory_order_acq_rel);
    const bool waiting = recording_.sampleReady.load(std::memory_order_acquire) != 0;
    recording_.store.restart(waiting);
    recording_.lastMode.store(Mode::None, std::memory_order_release);
    samplesRecorded_ = 0;
    emit recordingReset();
    recording_.paused.store(pausedBefore, std::memory_order_release);
}

void MeterSession::setPaused(bool paused)
{
    recording_.paused.store(paused ? 1 : 0, std::memory_order_release);
}

void MeterSession::acceptFrame(const ReadingFrame& frame, std::uint64_t generation)
{
    if (generation != generation_)
        return;
    recording_.segmentsChanged.store(0, std::memory_order_release);
    emit frameAccepted(frame);
}

void MeterSession::showPendingSample(std::uint64_t ticket, std::uint64_t generation)
{
    // A request of an earlier connection, or one that Reset cancelled or a newer
    // request replaced, is not shown.
    if (generation != generation_ || !connection_.handOver().claim(ticket))
        return;
    if (recording_.sampleReady.load(std::memory_order_acquire) != 1)
        return;
    showSample();
    recording_.sampleReady.store(0, std::memory_order_release);
}

void MeterSession::showSample()
{
    const MeterReading reading = recording_.reading;
    const LocalTime now = clock_();

    ModeIndex lastMode = recording_.lastMode.load(std::memory_order_acquire);
    const MaxMinUpdate update =
        applyMaxMin(reading, recording_.maxValue, recording_.minValue, lastMode);
    recording_.lastMode.store(lastMode, std::memory_order_release);
    if (update.newRun)
        recording_.store.setModeStart(modeStartFor(recording_.store.count()));

    const QString unit = UnitTable[reading.mode < ModeCount ? reading.mode : Mode::None];
    if (update.maxReached) {
        boxes_.maxValue = formatValue(recording_.maxValue, reading.decimals) + unit;
        boxes_.maxTime = formatTimeOfDay(now);
    }
    if (update.minReached) {
        boxes_.minValue = formatValue(recording_.minValue, reading.decimals) + unit;
        boxes_.minTime = formatTimeOfDay(now);
    }
    if (update.maxReached || update.minReached)
        emit maxMinChanged(boxes_);

    emit sampleRecorded(reading, samplesRecorded_++, now);
}
