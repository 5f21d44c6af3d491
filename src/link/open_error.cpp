#include "link/open_error.h"

#include "core/ports/hid_cable_name.h"
#include "core/ports/network_port_address.h"
#include "core/ports/port_report.h"
#include "core/system/byte_path.h"
#include "link/borrowed_port.h"
#include "link/hid_cable_transport.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

std::string describeOpenError(const std::error_code& error, const std::string& path)
{
    if (isHidCableName(path))
        return describeHidOpenError(error, path);
    // A file name is bytes; what is shown has the invalid ones escaped.
    const std::string shown = displayPath(QByteArray::fromStdString(path)).toStdString();
    // A modem line the cable needs: which one, which way, and the system's words.
    if (modemLineSystemError(error) != 0)
        return shown + ": " + error.message() + ".";
    if (isNetworkPortName(path)) {
        if (error == std::errc::invalid_argument)
            return shown + " is no network serial server: write tcp://HOST:PORT.";
        return shown + ": " + error.message() + ".";
    }
    switch (error.value()) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "There is no such device: " + shown + ".";
    case EACCES:
    case EPERM: {
        QString groupName;
        QString owner;
        bool groupMayOpen = true;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name && *g->gr_name)
                groupName = QString::fromLocal8Bit(g->gr_name);
            if (const passwd* user = ::getpwuid(st.st_uid); user && user->pw_name)
                owner = QString::fromLocal8Bit(user->pw_name);
            // Joining the group helps only when the group may read and write it.
            groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        return "Permission denied on " + shown + ". " +
               permissionAdvice(groupName, groupMayOpen, owner).toStdString();
    }
    case EBUSY:
        return "The device " + shown + " is busy: another program is using it.";
    case ENOTTY:
        return shown + " is not a serial port.";
    default:
        return shown + ": " + error.message() + ".";
    }
}
