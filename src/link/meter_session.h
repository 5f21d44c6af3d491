#pragma once

// One recording of one meter: the store, the reading being handed over, MAX/MIN,
// the journal (JournalKeeper) and the connection (port, reader and sampling
// threads). Not a widget: views subscribe to its signals, which carry values,
// and never reach each other.
//
// Everything a worker queues for the GUI thread carries the session's generation;
// after Stop (and a new Start) whatever an earlier connection queued is dropped.

#include "core/meter/frame_decoder.h"
#include "core/meter/meter_frame.h"
#include "core/meter/protocol_family.h"
#include "core/record/local_time.h"
#include "core/record/max_min.h"
#include "core/record/sample_store.h"
#include "link/journal_keeper.h"
#include "link/mailbox.h"
#include "link/meter_connection.h"
#include "link/recording.h"
#include "link/start_failure.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <cstdint>

class MeterSession : public QObject {
    Q_OBJECT

public:
    explicit MeterSession(QObject* parent = nullptr);
    ~MeterSession() override;

    // Opens the port (a bare name is looked up under /dev, a name with a '/' is a
    // path) and starts the reader and the sampling clock at `samplingRate` samples
    // a minute. Emits started(), or startFailed() with what failed, and returns
    // whether the session runs.
    bool start(const QString& portName, int samplingRate);
    // The same with the name as bytes, as a command line gives it: a file name
    // need not be UTF-8.
    bool startDevice(const QByteArray& portName, int samplingRate);
    // Ends both threads and closes the port. The recording stays; the sample
    // waiting for its slot is settled: shown when its slot had come, else dropped.
    void stop();
    // Starts the recording afresh: the store, the run of MAX/MIN, the row index and
    // the journal file. A sample that was waiting to be shown becomes the first of
    // the new recording.
    void reset();
    // Holds the reader and the sampling clock idle (for the exports).
    void setPaused(bool paused);

    bool isRunning() const { return running_; }
    bool threadsRunning() const { return connection_.threadsRunning(); }
    // The port is open now: false while a lost line is being opened again.
    bool portOpen() const { return connection_.isOpen(); }
    bool isPaused() const { return recording_.paused.load(std::memory_order_acquire) != 0; }
    // A reading of the meter waits for its slot.
    bool sampleWaiting() const { return recording_.pending.waiting(); }

    const SampleStore& store() const { return recording_.store; }
    double maxValue() const { return maxMin_.maxValue; }
    double minValue() const { return maxMin_.minValue; }
    const MaxMinBoxes& maxMinBoxes() const { return maxMin_.boxes; }
    // Samples shown since the last Reset: the index the next one gets.
    std::uint64_t samplesRecorded() const { return samplesRecorded_; }

    // The protocol family of the meter the next start() reads, and the levels of the
    // modem lines when they are to differ from the family's (none: the family's).
    void setProtocol(Protocol protocol) { protocol_ = protocol; }
    Protocol protocol() const { return protocol_; }
    // The speed of the line when the meter sends at another of its family's speeds
    // (0: the family's own).
    void setBaud(std::int32_t baud) { baud_ = baud; }
    void setModemLines(std::optional<bool> dtr, std::optional<bool> rts)
    {
        dtrOverride_ = dtr;
        rtsOverride_ = rts;
    }
    // The line the next start() sets: the family's, at the speed and with the modem
    // lines as overridden.
    LineSettings line() const;
    // A remark on the line of the port last started, to be said once: empty, or
    // e.g. "the line settings are the server's".
    QString lineNote() const { return lineNote_; }

    // Where each Start (and Reset) begins a journal file, on the journal's own
    // thread (journalStarted() names it); empty: no journal.
    void setJournalDirectory(const QString& directory) { journal_.setDirectory(directory); }
    // The journal being written as last said, empty when none.
    QString journalPath() const { return journal_.path(); }
    // Tuning of the reader, for tests: silence, splice and reopen times.
    void setReaderSettings(const ReaderSettings& settings) { readerSettings_ = settings; }
    // A window needs a frame only when the display changed, and after a blank (a
    // silence or a lost line); a recorder of every frame needs them all. Read at
    // start().
    void setRepeatedFramesSkipped(bool skipped) { repeatedFramesSkipped_ = skipped; }
    // Starts the store again at the front after `count` samples, for tests.
    void setStoreWrap(std::uint16_t count) { recording_.store.wrapAfter(count); }
    // How often a journal that could not be written is tried again, for tests.
    void setJournalRetryInterval(int ms) { journal_.setRetryInterval(ms); }
    // How long after a row the journal is synced at the latest, and what runs on
    // the journal's disk thread before each sync, for tests.
    void setJournalSync(std::chrono::milliseconds interval, std::function<void()> hook = {})
    {
        journal_.setSync(interval, std::move(hook));
    }
    // What runs on the journal's writing thread before each step it takes, and
    // whether everything handed to it is done, for tests.
    void setJournalDiskHook(std::function<void()> hook) { journal_.setDiskHook(std::move(hook)); }
    bool journalSettled() { return journal_.settled(); }
    // An event line ("# <time> <text>") at the end of the journal at `path`,
    // written on the journal's thread after the rows recorded before it.
    void noteInJournal(const QString& path, const QString& text) { journal_.note(path, text); }

signals:
    void started();
    void stopped();
    // Every accepted frame, in order, as the meter's display showed it.
    void frameAccepted(const ReadingFrame& frame);
    // Every accepted frame of any family (the 14-byte segment family's too), in order.
    void meterFrameAccepted(const MeterFrame& frame);
    // Right after it, the reading of that frame when it holds one (a recorder of
    // every frame writes these), and the time the frame arrived: decoded and
    // stamped on the reader thread, however late this thread gets to it.
    void frameRead(const MeterReading& reading, const LocalTime& arrivedAt);
    // A sample shown at the sampling rate: its reading, its running index since
    // Reset (0, 1, ...) and the time its frame arrived, which is the row's time
    // everywhere (list, graph, MAX/MIN, journal, recorder, broker). Emitted once
    // the row is in the journal's file (at once without a journal).
    void sampleRecorded(const MeterReading& reading, quint64 index, const LocalTime& takenAt);
    void maxMinChanged(const MaxMinBoxes& boxes);
    void recordingReset();
    // start() failed: what failed and why; nothing was opened or started.
    void startFailed(const StartFailure& failure);
    // The line hung up (the adapter was unplugged); the session keeps trying to
    // open it again and says lineRestored() when reading resumes. Said at once,
    // right after the sample taken before the line went is shown (unless an
    // export holds the recording still), and always before lineRestored().
    void lineLost(const QString& reason);
    void lineRestored();
    // No accepted frame for a while (true), or the first one after that (false).
    void silenceChanged(bool silent);
    // The journal on disk: the file each Start (and Reset) writes to, or why it
    // cannot be written; recording goes on in memory.
    void journalStarted(const QString& path);
    void journalFailed(const QString& reason);
    // The journal goes on in a new file at `path`, and `why`: the old one was
    // deleted or replaced, or one that could not be written can be again.
    void journalContinued(const QString& path, const QString& why);

private:
    // Runs `work` on the GUI thread, unless a later connection has begun meanwhile.
    template <typename Work> void queue(std::uint64_t generation, Work work);
    bool failStart(StartFailure::Step step, const QString& reason = QString());
    void acceptFrame(const ArrivedFrame& arrived);
    void showPendingSample(std::uint64_t ticket);
    void showSample(const TakenSample& sample);
    // Into the store, MAX/MIN and every view, once the journal has the row.
    void recordRow(const TakenSample& sample, quint64 index);
    void settleWaitingSample();
    void noteLineLost(const QString& reason);

    // Declared before the connection: the threads that post to it end first.
    Mailbox mailbox_;
    Recording recording_;
    MeterConnection connection_{recording_};
    ReaderSettings readerSettings_;
    std::uint64_t generation_ = 0;
    Protocol protocol_ = DefaultProtocol;
    std::int32_t baud_ = 0;
    std::optional<bool> dtrOverride_;
    std::optional<bool> rtsOverride_;
    bool repeatedFramesSkipped_ = false;
    QString lineNote_;
    bool running_ = false;              // between a successful start() and stop(); GUI thread only
    std::uint64_t samplesRecorded_ = 0; // shown since Reset
    std::uint64_t rowsHandedOver_ = 0;  // to the journal since Reset: the next row's index
    MaxMinRun maxMin_;
    JournalKeeper journal_;
};
