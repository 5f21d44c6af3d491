/*
 * Tries a port by opening it and turns the outcome into a PortAccess. A refused open goes to
 * permissionDenied, which reads the node's owner, group and mode to explain the refusal; other
 * errors go to failedWith, which sorts the errno. A port that opens must still pass the terminal
 * and lock tests, and last of all portHolders looks for other programs that have it open.
 */
#include "link/port_access.h"

#include "core/ports/hid_cable_name.h"
#include "link/port_holders.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString groupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    return g && g->gr_name ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString userName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    return user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

bool inGroupsOfThisProcess(gid_t gid)
{
    // Compared on its own because getgroups may leave the effective group out of its list.
    if (::getegid() == gid)
        return true;
    // A size of 0 asks only for the count, which then sizes the buffer.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    }
    return false;
}

// The user was added to the group (the group file says so) after this login began.
bool joinedButNotYetActive(gid_t gid)
{
    // A group this process already has cannot be waiting for a new login, so the group file is not
    // consulted.
    if (inGroupsOfThisProcess(gid))
        return false;
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_name)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the groups do not fit, getgrouplist returns -1 and sets count to the number needed:
    // with 70 groups, 64 slots fail, count becomes 70 and the second call has room.
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    }
    return false;
}

PortAccess permissionDenied(const QByteArray& path)
{
    PortAccess access;
    access.kind = PortAccess::Kind::PermissionDenied;
    struct stat st {};
    // If the node cannot be examined, the result still says PermissionDenied, only without owner
    // and group.
    if (::stat(path.constData(), &st) == 0) {
        access.group = groupName(st.st_gid);
        access.groupNotYetActive = joinedButNotYetActive(st.st_gid);
        // Both bits are required: mode 0660 gives true, 0640 false.
        access.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        access.owner = userName(st.st_uid);
    }
    return access;
}

PortAccess failedWith(int error)
{
    PortAccess access;
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        access.kind = PortAccess::Kind::Missing;
        break;
    case EBUSY:
        access.kind = PortAccess::Kind::Busy;
        break;
    case ENOTTY:
        access.kind = PortAccess::Kind::NotSerial;
        break;
    default:
        access.kind = PortAccess::Kind::Failed;
        access.detail = QString::fromLocal8Bit(std::strerror(error));
    }
    return access;
}

} // namespace

PortAccess checkPortAccess(const SerialPortEntry& entry)
{
    const QByteArray path = entryDevicePath(entry).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since later calls may overwrite errno.
        const int error = errno;
        return error == EACCES || error == EPERM ? permissionDenied(path) : failedWith(error);
    }
    PortAccess access;
    // A HID cable's node is no terminal, and a serial port all the same.
    if (!isHidCableName(entry.name.toStdString()) && !::isatty(fd)) {
        access = failedWith(ENOTTY);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The recorder and the app hold their port with this lock.
        access = errno == EWOULDBLOCK ? failedWith(EBUSY) : failedWith(errno);
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    // Locked or not, a port another program has open is that program's.
    if (access.kind == PortAccess::Kind::Yes || access.kind == PortAccess::Kind::Busy) {
        // A holder that took no lock turns Yes into Busy here. A refused lock with no visible
        // holder stays Busy, without detail.
        if (const std::vector<PortHolder> holders = portHolders(path.toStdString());
            !holders.empty()) {
            access.kind = PortAccess::Kind::Busy;
            access.detail = inUseText(holders);
        }
    }
    return access;
}
