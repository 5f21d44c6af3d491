#include "link/device_watcher.h"

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t WatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;

} // namespace

DeviceWatcher::DeviceWatcher(const QString& directory) : directory_(directory) {}

DeviceWatcher::~DeviceWatcher()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DeviceWatcher::isPluggedPortName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(ttyUSB|ttyACM|hidraw)[0-9]+$"));
    return pattern.match(name).hasMatch();
}

QString DeviceWatcher::pathOf(const QString& name) const
{
    return directory_.endsWith(QLatin1Char('/')) ? directory_ + name
                                                 : directory_ + QLatin1Char('/') + name;
}

QStringList DeviceWatcher::present() const
{
    QStringList names;
    for (const QString& name : present_)
        names << name;
    return names;
}

std::set<QString> DeviceWatcher::listDirectory() const
{
    std::set<QString> names;
    const QStringList entries =
        QDir(directory_).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries)
        if (isPluggedPortName(name))
            names.insert(name);
    return names;
}

bool DeviceWatcher::open(std::error_code& error)
{
    error.clear();
    if (fd_ >= 0)
        return true;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // Watched before it is listed: a port that appears in between is listed, and
    // its event is then not said twice.
    if (::inotify_add_watch(fd, directory_.toLocal8Bit().constData(), WatchedEvents) < 0) {
        error.assign(errno, std::generic_category());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    present_ = listDirectory();
    return true;
}

void DeviceWatcher::rescan(std::vector<DeviceChange>& changes)
{
    const std::set<QString> now = listDirectory();
    for (const QString& name : present_)
        if (!now.contains(name))
            changes.push_back({DeviceChange::Kind::Disappeared, name});
    for (const QString& name : now)
        if (!present_.contains(name))
            changes.push_back({DeviceChange::Kind::Appeared, name});
    present_ = now;
}

std::vector<DeviceChange> DeviceWatcher::readChanges()
{
    std::vector<DeviceChange> changes;
    if (fd_ < 0)
        return changes;
    alignas(inotify_event) std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* rawName = buffer.data() + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                rescan(changes);
                continue;
            }
            if (event.len == 0)
                continue;
            const QString name = QString::fromLocal8Bit(rawName);
            if (!isPluggedPortName(name))
                continue;
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                if (present_.insert(name).second)
                    changes.push_back({DeviceChange::Kind::Appeared, name});
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (present_.erase(name) > 0)
                    changes.push_back({DeviceChange::Kind::Disappeared, name});
            } else if ((event.mask & IN_ATTRIB) && present_.contains(name)) {
                changes.push_back({DeviceChange::Kind::Changed, name});
            }
        }
    }
    return changes;
}
