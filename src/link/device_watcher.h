#pragma once

// Ports as they are plugged in and pulled out: the kernel names a new USB serial
// adapter (ttyUSB*, ttyACM*) or HID cable (hidraw*) in /dev, and inotify says so
// at once, with no polling. Built-in ports (ttyS*) never come and go, and the
// other names in /dev are no ports. The directory is a parameter for tests, which
// make and remove links in a folder of their own.

#include <QString>
#include <QStringList>

#include <set>
#include <system_error>
#include <vector>

inline constexpr const char* DeviceDirectory = "/dev";

struct DeviceChange {
    enum class Kind {
        Appeared,
        Disappeared,
        // Its owner, mode or access list changed: udev grants access just after a
        // node appears, so a node that could not be opened may open now.
        Changed,
    };
    Kind kind;
    QString name; // the name in the watched directory, such as "ttyUSB0"

    friend bool operator==(const DeviceChange&, const DeviceChange&) = default;
};

class DeviceWatcher {
public:
    explicit DeviceWatcher(const QString& directory = QString::fromLatin1(DeviceDirectory));
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // Starts watching and notes the ports there now (present()). False when the
    // directory cannot be watched, with `error` saying why.
    bool open(std::error_code& error);
    // Readable (POLLIN) when readChanges() has something to say; -1 before open().
    // For a QSocketNotifier or poll().
    int fd() const { return fd_; }

    const QString& directory() const { return directory_; }
    // The path of a name in the watched directory.
    QString pathOf(const QString& name) const;
    // The ports there as last seen, sorted by name.
    QStringList present() const;

    // What changed since the last call, in order, without waiting; empty when
    // nothing did. A port seen to appear is said once until it disappears.
    std::vector<DeviceChange> readChanges();

    // ttyUSB<n>, ttyACM<n> and hidraw<n>: the ports that are plugged in.
    static bool isPluggedPortName(const QString& name);

private:
    // The directory read again, after the kernel's queue overflowed: what
    // differs from what was known is said.
    void rescan(std::vector<DeviceChange>& changes);
    std::set<QString> listDirectory() const;

    QString directory_;
    int fd_ = -1;
    std::set<QString> present_;
};
