#include "record_run.h"

#include "core/app_rules.h"
#include "core/byte_path.h"
#include "core/record_row.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

// QTimer counts in int milliseconds: a long --duration is waited out in steps.
constexpr std::chrono::milliseconds LongestTimerStep{std::chrono::hours(24)};

void say(const QString& text)
{
    std::fprintf(stderr, "orvex-record: %s\n", qPrintable(text));
}

} // namespace

RecordRun::RecordRun(const RecordOptions& options, QObject* parent)
    : QObject(parent), options_(options)
{
    durationTimer_.setSingleShot(true);
    durationTimer_.setTimerType(Qt::PreciseTimer); // a coarse one may end 5 % early
    connect(&durationTimer_, &QTimer::timeout, this, &RecordRun::durationTimerFired);

    if (options_.everyFrame)
        connect(&session_, &MeterSession::frameAccepted, this, &RecordRun::writeFrame);
    else
        connect(&session_, &MeterSession::sampleRecorded, this, &RecordRun::writeSample);
    connect(&session_, &MeterSession::lineLost, this, &RecordRun::noteLineLost);
    connect(&session_, &MeterSession::lineRestored, this, &RecordRun::noteLineRestored);
    connect(&session_, &MeterSession::error, this,
            [this](const QString& text, const QString&) { sessionError(text); });
}

bool RecordRun::start(const QByteArray& portName)
{
    portName_ = displayPath(portName);
    // The port first: a port that cannot be opened must not cost an existing
    // output file its contents.
    if (!session_.startDevice(portName, options_.samplingRate)) {
        exitCode_ = Failed; // the session said why
        return false;
    }
    // The header goes in with the opening: an output that cannot take it is
    // said before anything claims to be recording.
    if (!output_.open(options_.outputBytes, recordHeader(options_.format).toUtf8())) {
        say(QStringLiteral("cannot write %1: %2").arg(output_.name(), output_.error()));
        session_.stop();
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
    say(QStringLiteral("recording %1 at %2 to %3").arg(port, pace, output_.name()));

    if (options_.duration) {
        endAt_ = std::chrono::steady_clock::now() + *options_.duration;
        // From the event loop, which finish() ends: it does not run yet.
        durationTimer_.start(std::min(*options_.duration, LongestTimerStep));
    }
    return true;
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
    if (finishing_)
        return;
    finishing_ = true;
    durationTimer_.stop();
    // Ends both threads; a sample already due is shown (and written) on the way.
    session_.stop();
    writeHeldLoss(); // the waiting sample was settled: shown, or taken back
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

void RecordRun::writeSample(const MeterReading& reading, quint64 index, const LocalTime& shownAt)
{
    write(recordLine(options_.format, shownAt, index, reading));
    writeHeldLoss();
}

void RecordRun::writeHeldLoss()
{
    if (!lossHeld_)
        return;
    lossHeld_ = false;
    write(recordEventLine(options_.format, LocalTime::now(), LineEvent::Lost, lostReason_));
}

void RecordRun::writeFrame(const ReadingFrame& frame)
{
    // Noise that left a digit no meter shows: not a reading.
    if (hasDamagedDigit(frame))
        return;
    MeterReading reading;
    decodeDigits(frame, reading);
    classifyMode(frame, reading);
    write(recordLine(options_.format, LocalTime::now(), framesRecorded_++, reading));
}

void RecordRun::noteLineLost(const QString& reason)
{
    lineLost_ = true;
    lostReason_ = reason;
    say(QStringLiteral("line lost: %1").arg(reason));
    // A sample taken before the line went is shown at its time, after this
    // note arrived: the event waits for it, so the rows keep the order they
    // happened in.
    if (!options_.everyFrame && session_.sampleWaiting()) {
        lossHeld_ = true;
        return;
    }
    write(recordEventLine(options_.format, LocalTime::now(), LineEvent::Lost, reason));
}

void RecordRun::noteLineRestored()
{
    writeHeldLoss();
    lineLost_ = false;
    say(QStringLiteral("line restored"));
    write(recordEventLine(options_.format, LocalTime::now(), LineEvent::Restored));
}

void RecordRun::sessionError(const QString& text)
{
    // "open port error\n<why>" and the like: one line on stderr.
    QString line = text;
    say(line.replace(QLatin1Char('\n'), QStringLiteral(": ")));
    // A failed start is start()'s to report; a session that ended on its own ends the run.
    if (recording_ && !session_.isRunning()) {
        exitCode_ = Failed;
        finish();
    }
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
