#pragma once

// Listens for meters on a thread of its own, so that a window stays responsive
// for the two seconds it takes. The results come back as a signal on the thread
// this object lives in. A new start() or the object's end cancels the listening
// under way; what a cancelled listening found is dropped.

#include "core/ports/probe_result.h"
#include "link/mailbox.h"
#include "link/port_probe.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class BackgroundProbe : public QObject {
    Q_OBJECT

public:
    explicit BackgroundProbe(MeterProbe probe = listenOnPorts, QObject* parent = nullptr);
    // Cancels and waits for the listening thread (promptly: the probe is woken).
    ~BackgroundProbe() override;

    void start(const QStringList& devicePaths);
    void cancel();
    bool isListening() const { return listening_; }

signals:
    // One result per path of the start() it answers, in that order.
    void finished(const std::vector<ProbeResult>& results);

private:
    void deliver(std::uint64_t run, const std::vector<ProbeResult>& results);

    MeterProbe probe_;
    Mailbox mailbox_; // outlives the thread: it is joined before the members go
    std::unique_ptr<ProbeCancel> cancel_;
    std::thread thread_;
    std::uint64_t run_ = 0;
    bool listening_ = false;
};
