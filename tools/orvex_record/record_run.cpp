#include "record_run.h"

#include "core/ports/port_report.h"
#include "core/record/line_status.h"
#include "core/record/record_row.h"
#include "core/shell/app_rules.h"
#include "core/system/byte_path.h"
#include "link/open_error.h"
#include "link/plug_listener.h"
#include "link/port_probe.h"
#include "link/stop_signals.h"
#include "net/publisher_setup.h"
#include "net/reading_publisher.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace {

// QTimer counts in int milliseconds: a long --duration is waited out in steps.
constexpr std::chrono::milliseconds LongestTimerStep{std::chrono::hours(24)};
// How long the start waits for the broker's first answer before recording anyway.
constexpr int FirstAnswerWaitMs = 5000;
// What the broker takes of the queue at the end, before the rest is counted lost.
constexpr std::chrono::milliseconds DeliveryGrace{3000};

void say(const QString& text)
{
    std::fprintf(stderr, "orvex-record: %s\n", qPrintable(text));
}

// Why the port did not start recording, on one line.
QString startFailureLine(const StartFailure& failure)
{
    switch (failure.step) {
    case StartFailure::Step::AlreadyOpen:
        return QStringLiteral("please close port fist");
    case StartFailure::Step::NoPort:
        return QStringLiteral("open port error: no port is chosen");
    case StartFailure::Step::OpenPort:
        return QStringLiteral("open port error: ") + failure.reason;
    case StartFailure::Step::StartThreads:
        break;
    }
    return QStringLiteral("open thread error,try again");
}

} // namespace

RecordRun::RecordRun(const RecordOptions& options, std::optional<PublisherSettings> publishing,
                     QObject* parent)
    : QObject(parent), options_(options), publishing_(std::move(publishing))
{
    durationTimer_.setSingleShot(true);
    durationTimer_.setTimerType(Qt::PreciseTimer); // a coarse one may end 5 % early
    connect(&durationTimer_, &QTimer::timeout, this, &RecordRun::durationTimerFired);

    if (options_.everyFrame)
        connect(&session_, &MeterSession::frameRead, this, &RecordRun::writeFrame);
    else
        connect(&session_, &MeterSession::sampleRecorded, this, &RecordRun::writeSample);
    connect(&session_, &MeterSession::lineLost, this, &RecordRun::noteLineLost);
    connect(&session_, &MeterSession::lineRestored, this, &RecordRun::noteLineRestored);
    connect(&session_, &MeterSession::silenceChanged, this, [this](bool silent) {
        if (publisher_)
            publisher_->setLineState(
                lineStatusText(silent ? LineStatus::Silent : LineStatus::Speaking));
    });
    connect(&session_, &MeterSession::startFailed, this, &RecordRun::noteStartFailure);
}

// The listening thread is given up (promptly) before the session it answers goes.
RecordRun::~RecordRun()
{
    plugs_.reset();
}

bool RecordRun::startWhenHeard(const QString& deviceDirectory, const QStringList& portsThere)
{
    plugs_ = std::make_unique<PlugListener>();
    std::error_code error;
    if (!plugs_->watch(deviceDirectory, error)) {
        say(QStringLiteral("cannot watch %1 for ports plugged in: %2")
                .arg(deviceDirectory, QString::fromStdString(error.message())));
        exitCode_ = Failed;
        return false;
    }
    connect(plugs_.get(), &PlugListener::meterHeard, this, &RecordRun::meterHeard);
    QStringList ports = portsThere + plugs_->presentPaths();
    ports.removeDuplicates();
    say(ports.isEmpty()
            ? QStringLiteral("waiting for a meter: listening on each port plugged in")
            : QStringLiteral("waiting for a meter: listening on %1, then on each port plugged in")
                  .arg(ports.join(QStringLiteral(", "))));
    plugs_->listen(ports);
    return true;
}

void RecordRun::meterHeard(const ProbeResult& heard)
{
    if (finishing_ || stopBeforeRecording_)
        return;
    if (!recording_)
        recordHeard(heard);
    else if (lineLost_)
        switchTo(heard);
}

void RecordRun::recordHeard(const ProbeResult& heard)
{
    plugs_->setActive(false);
    const QByteArray path = heard.path.toLocal8Bit();
    say(QStringLiteral("heard %1 on %2, %3")
            .arg(protocolName(heard.protocol), displayPath(path),
                 lineWithVia(lineShapeText(heard.line), heard.via)));
    options_.protocol = heard.protocol;
    heardBaud_ = heard.line.baud;
    options_.findProtocol = false; // heard already
    portFailed_ = false;
    if (start(path)) {
        plugs_->setIgnored(heard.path); // the session takes it back by itself
        return;
    }
    if (stopBeforeRecording_) {
        QCoreApplication::exit(Done);
        return;
    }
    if (!portFailed_) {
        QCoreApplication::exit(exitCode_); // the output or the broker: said
        return;
    }
    // Gone again, or taken meanwhile: the wait goes on.
    exitCode_ = Done;
    plugs_->setActive(true);
}

// The line is lost and a meter is heard on another port: it is recorded from now
// on, into the same output.
void RecordRun::switchTo(const ProbeResult& heard)
{
    session_.stop();
    session_.setProtocol(heard.protocol);
    session_.setBaud(heard.line.baud);
    options_.protocol = heard.protocol;
    const QByteArray path = heard.path.toLocal8Bit();
    if (!session_.startDevice(path, options_.samplingRate)) {
        // Nothing holds the old port now: it is listened on when it returns.
        plugs_->setIgnored(QString());
        return;
    }
    plugs_->setActive(false);
    plugs_->setIgnored(heard.path);
    portName_ = displayPath(path);
    say(QStringLiteral("recording %1 (%2, %3)")
            .arg(portName_, protocolName(heard.protocol), lineShapeText(session_.line())));
    noteLineRestored();
}

bool RecordRun::findFamily(const QByteArray& portName)
{
    const QByteArray device = devicePathBytes(portName);
    // Cut short by a stop signal, which stays pending for the event loop to end the run.
    const ProbeCancel stop(stopSignalDescriptor());
    std::error_code error;
    const std::optional<FoundProtocol> found =
        findProtocol(device.toStdString(), stop.fileDescriptor() >= 0 ? &stop : nullptr, error);
    if (!found) {
        if (error)
            say(QStringLiteral("open port error: %1")
                    .arg(QString::fromStdString(describeOpenError(error, device.toStdString()))));
        else if (stop.fileDescriptor() >= 0 && stop.requested())
            say(QStringLiteral("stopped before the listening ended"));
        else
            say(QStringLiteral("no protocol family heard on %1 at 2400 or 19200 baud: check "
                               "that the meter's RS-232 (data) mode is on and that the cable "
                               "has power; a polled meter must be named with --protocol")
                    .arg(displayPath(portName)));
        return false;
    }
    say(QStringLiteral("heard %1 on %2, %3")
            .arg(protocolName(found->protocol), displayPath(portName),
                 lineWithVia(lineShapeText(found->line), found->via)));
    options_.protocol = found->protocol;
    heardBaud_ = found->line.baud; // a meter of two speeds is read at the one it sends at
    return true;
}

bool RecordRun::start(const QByteArray& portName)
{
    portName_ = displayPath(portName);
    if (options_.findProtocol && !findFamily(portName)) {
        exitCode_ = Failed;
        return false;
    }
    session_.setProtocol(options_.protocol);
    session_.setBaud(heardBaud_ != 0 ? heardBaud_ : options_.baud.value_or(0));
    session_.setModemLines(options_.dtr, options_.rts);
    meterId_ = publishing_                        ? publishing_->meterId
               : !options_.mqtt.meterId.isEmpty() ? options_.mqtt.meterId
                                                  : meterIdForPort(portName_);
    if (publishing_ && !startPublishing()) {
        exitCode_ = Failed;
        return false;
    }
    // A stop while the broker's first answer was awaited ends the run here: the
    // event loop it would have ended is not running yet.
    if (stopBeforeRecording_) {
        if (publisher_)
            publisher_->stop(std::chrono::milliseconds(0));
        say(QStringLiteral("stopped before recording began"));
        return false;
    }
    // The port first: a port that cannot be opened must not cost an existing
    // output file its contents.
    if (!session_.startDevice(portName, options_.samplingRate)) {
        if (publisher_)
            publisher_->stop(std::chrono::milliseconds(0));
        portFailed_ = true;
        exitCode_ = Failed; // the session said why
        return false;
    }
    // The header goes in with the opening: an output that cannot take it is
    // said before anything claims to be recording.
    if (!output_.open(options_.outputBytes, recordHeader(options_.format).toUtf8())) {
        say(QStringLiteral("cannot write %1: %2").arg(output_.name(), output_.error()));
        session_.stop();
        if (publisher_)
            publisher_->stop(std::chrono::milliseconds(0));
        exitCode_ = Failed;
        return false;
    }
    recording_ = true;

    const QString pace = options_.everyFrame
                             ? QStringLiteral("every frame")
                             : QStringLiteral("%1 samples a minute").arg(options_.samplingRate);
    const QByteArray device = devicePathBytes(portName);
    const QString port = device == portName
                             ? portName_
                             : QStringLiteral("%1 (%2)").arg(portName_, displayPath(device));
    // A line set elsewhere (a network server's) is said once, here.
    QString line = lineShapeText(session_.line());
    if (const QString note = session_.lineNote(); !note.isEmpty())
        line += QStringLiteral("; ") + note;
    say(QStringLiteral("recording %1 (%2, %3) at %4 to %5")
            .arg(port, protocolName(options_.protocol), line, pace, output_.name()));

    if (options_.duration) {
        endAt_ = std::chrono::steady_clock::now() + *options_.duration;
        // From the event loop, which finish() ends: it does not run yet.
        durationTimer_.start(std::min(*options_.duration, LongestTimerStep));
    }
    return true;
}

// The publisher's thread connects; the first answer is waited for, so that a
// broker refusing the credentials ends the run before the port is opened.
bool RecordRun::startPublishing()
{
    publisher_ = std::make_unique<ReadingPublisher>(*publishing_);
    ReadingPublisher* publisher = publisher_.get();
    QEventLoop firstAnswer;
    QString refusal;
    connect(publisher, &ReadingPublisher::connected, this,
            [this] { noteBroker(QStringLiteral("broker connected")); });
    connect(publisher, &ReadingPublisher::unreachable, this, [this](const QString& reason) {
        noteBroker(
            QStringLiteral("broker unreachable: %1 (retrying; recording goes on)").arg(reason));
    });
    connect(publisher, &ReadingPublisher::refused, this, [this](const QString& reason) {
        noteBroker(QStringLiteral("broker refused: %1").arg(reason));
    });
    connect(publisher, &ReadingPublisher::readingsDropped, this, [](quint64 total) {
        say(QStringLiteral("%1 readings not published (the queue was full)").arg(total));
    });
    connect(publisher, &ReadingPublisher::publishRefused, this,
            [](const QString& topic, const QString& reason, quint64 total) {
                QString line =
                    QStringLiteral("broker refused readings on %1: %2").arg(topic, reason);
                if (total > 1)
                    line += QStringLiteral(" (%1 so far)").arg(total);
                say(line);
            });
    connect(publisher, &ReadingPublisher::note, this, [](const QString& text) { say(text); });
    const auto answered = [&firstAnswer] { firstAnswer.quit(); };
    connect(publisher, &ReadingPublisher::connected, &firstAnswer, answered);
    connect(publisher, &ReadingPublisher::unreachable, &firstAnswer, answered);
    connect(publisher, &ReadingPublisher::refused, &firstAnswer, [&](const QString& reason) {
        refusal = reason;
        firstAnswer.quit();
    });
    say(QStringLiteral("publishing to %1 as meter %2")
            .arg(brokerUrlText(publishing_->broker), publishing_->meterId));
    publisher->start();
    QTimer::singleShot(FirstAnswerWaitMs, &firstAnswer, &QEventLoop::quit);
    firstAnswerWait_ = &firstAnswer;
    firstAnswer.exec();
    firstAnswerWait_ = nullptr;
    if (!refusal.isEmpty()) {
        publisher->stop(std::chrono::milliseconds(0));
        return false; // said by noteBroker
    }
    return true;
}

// Each change of the broker's state once: a broker that stays away is retried
// quietly.
void RecordRun::noteBroker(const QString& state)
{
    if (state == brokerState_) {
        ++brokerRepeats_; // counted, not said
        return;
    }
    brokerState_ = state;
    if (brokerRepeats_ > 0)
        say(QStringLiteral("%1 (after %2 more attempts)").arg(state).arg(brokerRepeats_));
    else
        say(state);
    brokerRepeats_ = 0;
}

// The timer went off: the end, or the next step towards it.
void RecordRun::durationTimerFired()
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        endAt_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        finish();
        return;
    }
    durationTimer_.start(std::min(left, LongestTimerStep));
}

void RecordRun::finish()
{
    // --port auto, still waiting: nothing was recorded, nothing is written.
    if (!recording_ && plugs_ && !firstAnswerWait_) {
        plugs_.reset();
        say(QStringLiteral("stopped before a meter was heard"));
        QCoreApplication::exit(Done);
        return;
    }
    // A stop signal read by the wait for the broker's first answer: start() ends
    // the run once the wait returns. Quitting the application's loop instead
    // would be lost, as it does not run yet, and the run would record on deaf.
    if (!recording_) {
        stopBeforeRecording_ = true;
        if (firstAnswerWait_)
            firstAnswerWait_->quit();
        return;
    }
    if (finishing_)
        return;
    finishing_ = true;
    durationTimer_.stop();
    plugs_.reset(); // --port auto: no port is listened on any more
    // Ends both threads; a sample already due is shown (and written) on the way.
    session_.stop();
    if (publisher_) {
        publisher_->stop(DeliveryGrace);
        if (const std::uint64_t lost = publisher_->notPublished())
            say(QStringLiteral("%1 readings not published").arg(lost));
        // The broker's ACL or quota refused readings: a setup to mend, not a
        // passing outage.
        if (const std::uint64_t refused = publisher_->refusedReadings()) {
            say(QStringLiteral("%1 of them refused by the broker").arg(refused));
            exitCode_ = Failed;
        }
    }
    if (lineLost_ && exitCode_ == Done) {
        say(QStringLiteral("the line to %1 was lost and is not back: %2")
                .arg(portName_, lostReason_));
        exitCode_ = Failed;
    }
    if (!output_.finish()) {
        say(QStringLiteral("cannot sync %1: %2").arg(output_.name(), output_.error()));
        exitCode_ = Failed;
    }
    QCoreApplication::exit(exitCode_);
}

void RecordRun::writeSample(const MeterReading& reading, quint64 index, const LocalTime& takenAt)
{
    write(recordLine(options_.format, takenAt, index, reading, meterId_));
    if (publisher_)
        publisher_->publishReading(reading, index, takenAt);
}

// A frame's reading, at the time the frame arrived (noise that left a digit no
// meter shows never gets here).
void RecordRun::writeFrame(const MeterReading& reading, const LocalTime& arrivedAt)
{
    const std::uint64_t index = framesRecorded_++;
    write(recordLine(options_.format, arrivedAt, index, reading, meterId_));
    if (publisher_)
        publisher_->publishReading(reading, index, arrivedAt);
}

void RecordRun::noteLineLost(const QString& reason)
{
    lineLost_ = true;
    // --port auto: the same port is taken back by the session when it returns;
    // meanwhile a meter heard on another port plugged in is taken instead.
    if (plugs_)
        plugs_->setActive(true);
    lostReason_ = reason;
    say(QStringLiteral("line lost: %1").arg(reason));
    // The session says it after the sample taken before the line went: the rows
    // keep the order they happened in.
    noteLossOutside(reason);
}

// The lost line in the output and on the status topic, after every sample taken before it.
void RecordRun::noteLossOutside(const QString& reason)
{
    if (publisher_)
        publisher_->setLineState(lineStatusText(LineStatus::Lost, reason));
    write(recordEventLine(options_.format, LocalTime::now(), LineEvent::Lost, reason));
}

void RecordRun::noteLineRestored()
{
    lineLost_ = false;
    if (plugs_)
        plugs_->setActive(false);
    say(QStringLiteral("line restored"));
    if (publisher_)
        publisher_->setLineState(lineStatusText(LineStatus::Restored));
    write(recordEventLine(options_.format, LocalTime::now(), LineEvent::Restored));
}

void RecordRun::noteStartFailure(const StartFailure& failure)
{
    say(startFailureLine(failure)); // start() then ends the run
}

void RecordRun::write(const QString& line)
{
    if (line.isEmpty() || outputEnded_)
        return;
    switch (output_.write(line.toUtf8())) {
    case LineOutput::Status::Written:
        return;
    case LineOutput::Status::Closed:
        break; // the reader went away (| head): a normal end
    case LineOutput::Status::Failed:
        say(QStringLiteral("cannot write %1: %2").arg(output_.name(), output_.error()));
        exitCode_ = Failed;
        break;
    }
    outputEnded_ = true;
    // Not from inside a session signal: finish() ends the session.
    QMetaObject::invokeMethod(this, &RecordRun::finish, Qt::QueuedConnection);
}
