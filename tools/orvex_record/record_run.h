#pragma once

// One headless recording: a meter session on the port, every row written as it
// is recorded, a note when the line is lost and when it is back, and an orderly
// end on --duration or a stop signal.

#include "core/meter/meter_frame.h"
#include "core/options/record_options.h"
#include "line_output.h"
#include "link/meter_session.h"
#include "net/publisher_settings.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class PlugListener;
class QEventLoop;
class ReadingPublisher;
struct ProbeResult;

class RecordRun : public QObject {
    Q_OBJECT

public:
    enum ExitCode { Done = 0, Failed = 1 };

    // With `publishing`, every row also goes to the broker.
    explicit RecordRun(const RecordOptions& options,
                       std::optional<PublisherSettings> publishing = std::nullopt,
                       QObject* parent = nullptr);
    ~RecordRun() override;

    // With --protocol auto, first listens on the port for the meter's family (3 s
    // at most). Connects to the broker (a few seconds at most: an unreachable broker is
    // retried while recording goes on), opens the port in the family's line, then
    // the output, and starts recording. False (the reason on stderr) when the broker refuses us
    // or the port or the output cannot be opened; exitCode() is then Failed.
    bool start(const QByteArray& portName);
    // --port auto: watches `deviceDirectory` for ports plugged in and listens on
    // `portsThere` and on each new one; the first on which a meter is heard is
    // recorded as start() records a port. After an unplug that port is taken back
    // when it returns, or the next one a meter is heard on. False (said) when the
    // directory cannot be watched; exitCode() is then Failed.
    bool startWhenHeard(const QString& deviceDirectory, const QStringList& portsThere);
    // Ends the session and syncs the output, then quits the event loop with exitCode().
    // Before recording began (a stop signal while start() waits for the broker),
    // start() returns false instead, with exitCode() Done.
    void finish();
    int exitCode() const { return exitCode_; }

private:
    void writeSample(const MeterReading& reading, quint64 index, const LocalTime& takenAt);
    void writeFrame(const MeterReading& reading, const LocalTime& arrivedAt);
    // --protocol auto: listens on the port for the family; false (said) when none is heard.
    bool findFamily(const QByteArray& portName);
    // --port auto: a meter heard on a port; recorded when none is, or the line is lost.
    void meterHeard(const ProbeResult& heard);
    void recordHeard(const ProbeResult& heard);
    void switchTo(const ProbeResult& heard);
    void noteLineLost(const QString& reason);
    void noteLineRestored();
    void noteStartFailure(const StartFailure& failure);
    void write(const QString& line);
    void noteLossOutside(const QString& reason);
    void durationTimerFired();
    bool startPublishing();
    void noteBroker(const QString& state);

    RecordOptions options_;
    std::int32_t heardBaud_ = 0; // --protocol auto: the speed heard; 0: the family's own
    MeterSession session_;
    LineOutput output_;
    QString portName_;
    QString meterId_; // the influx lines' meter tag
    QTimer durationTimer_;
    std::chrono::steady_clock::time_point endAt_;
    std::uint64_t framesRecorded_ = 0;
    QString lostReason_;
    bool lineLost_ = false;
    bool recording_ = false;   // started: the port and the output are open
    bool outputEnded_ = false; // the output failed or its reader went away
    bool finishing_ = false;
    bool stopBeforeRecording_ = false;      // a stop came while start() waited
    QEventLoop* firstAnswerWait_ = nullptr; // start()'s wait for the broker, while it runs
    int exitCode_ = Done;
    std::optional<PublisherSettings> publishing_;
    std::unique_ptr<ReadingPublisher> publisher_;
    std::unique_ptr<PlugListener> plugs_; // --port auto
    bool portFailed_ = false;             // the last start() could not open the port
    QString brokerState_;                 // the last broker note said, to say each change once
    int brokerRepeats_ = 0;               // the same note since, not said
};
