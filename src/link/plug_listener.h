#pragma once

// Listens for a meter on each port as it is plugged in (a USB serial adapter, a
// HID cable), off the calling thread, and says on which one a meter was heard.
// It never starts anything: the window offers what it heard, a recorder waiting
// for a meter takes it. Ports come from a DeviceWatcher on the event loop of the
// thread this object lives in; listening is the finder's (BackgroundProbe), so it
// never writes a byte and never takes a port another program holds.

#include "core/ports/probe_result.h"
#include "link/device_watcher.h"
#include "link/port_probe.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <system_error>
#include <vector>

class BackgroundProbe;
class QSocketNotifier;

class PlugListener : public QObject {
    Q_OBJECT

public:
    explicit PlugListener(MeterProbe probe = listenOnPorts, QObject* parent = nullptr);
    ~PlugListener() override;

    // Watches `directory` (where the system names its ports) from now on. False,
    // with `error` saying why, when it cannot be watched.
    bool watch(const QString& directory, std::error_code& error);
    // The paths of the plugged-in ports there are now.
    QStringList presentPaths() const;

    // Listens on `paths` too, as on ports just plugged in (the ports there were
    // already, say). Listened on only while active.
    void listen(const QStringList& paths);
    // Inactive, ports plugged in are not listened on and a listening under way is
    // given up (a session opens a port now); active again, only ports plugged in
    // from then on are listened on.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // A port never listened on: one a session holds, or takes back by itself
    // when it returns. Empty: none.
    void setIgnored(const QString& path) { ignored_ = path; }
    // A listening under way.
    bool isListening() const;

signals:
    // A meter was heard on `result.path`: its family, its line and its reading.
    void meterHeard(const ProbeResult& result);
    // The port at `path` went away.
    void portRemoved(const QString& path);

private:
    void readChanges();
    void queue(const QString& path);
    // Listens on the ports waiting and those listened on already, all at once
    // (a listening under way starts again with the new ones).
    void listenOnWaiting();
    void listened(const std::vector<ProbeResult>& results);

    MeterProbe probe_;
    std::unique_ptr<DeviceWatcher> watcher_;
    QSocketNotifier* notifier_ = nullptr;
    std::unique_ptr<BackgroundProbe> listening_;
    QStringList waiting_;    // plugged in, not listened on yet
    QStringList listenedOn_; // by the listening under way
    // Could not be opened: listened on again when its node changes (udev gives
    // access to a node a moment after it appears).
    QSet<QString> refused_;
    QString ignored_;
    bool active_ = true;
};
