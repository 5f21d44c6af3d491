#pragma once

// SIGINT, SIGTERM and SIGHUP as events of the event loop, so that a program
// stops the way Stop does: threads ended, the last row whole, the file synced,
// a port being listened on given back as it was found.
// The signals are blocked in every thread (blockStopSignals, before any thread is
// made) and read from a signalfd.

#include <QObject>

class QSocketNotifier;

// Call first thing in main(): threads made later inherit the blocked set.
void blockStopSignals();
// A signalfd readable once a stop signal is pending (-1 when none could be made),
// for a task that waits without an event loop.
int stopSignalDescriptor();

class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    bool isValid() const { return fd_ >= 0; }

signals:
    void stopRequested(int signal);

private:
    void readSignal();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
