#include "link/port_holders.h"

#include <QStringList>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The major numbers Linux gives pseudo-terminal slaves (/dev/pts/N).
bool isPtySlave(dev_t device)
{
    const unsigned majorNumber = major(device);
    return majorNumber >= 136 && majorNumber <= 143;
}

std::vector<pid_t> processes(const std::string& procRoot)
{
    std::vector<pid_t> pids;
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && end && *end == '\0')
            pids.push_back(pid_t(pid));
    }
    ::closedir(dir);
    return pids;
}

// The descriptor numbers a process has open; none when it is not ours to see.
std::vector<std::string> descriptors(const std::string& fdDir)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(fdDir.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// The pseudo-terminal index a master descriptor serves, or -1.
long masterIndex(const std::string& fdinfoPath)
{
    std::ifstream info(fdinfoPath);
    std::string key;
    while (info >> key) {
        if (key == "tty-index:") {
            long index = -1;
            info >> index;
            return index;
        }
    }
    return -1;
}

QString programName(const std::string& procRoot, pid_t pid)
{
    std::ifstream comm(procRoot + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? QStringLiteral("?") : QString::fromLocal8Bit(name);
}

} // namespace

std::vector<PortHolder> portHolders(const std::string& devicePath, const std::string& procRoot)
{
    std::vector<PortHolder> holders;
    struct stat device {};
    if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;
    const bool ptySlave = isPtySlave(device.st_rdev);
    const long ptyIndex =
        ptySlave ? long(minor(device.st_rdev)) + long(major(device.st_rdev) - 136) * 256 : -1;
    const pid_t self = ::getpid();

    for (const pid_t pid : processes(procRoot)) {
        if (pid == self)
            continue;
        const std::string base = procRoot + "/" + std::to_string(pid);
        bool holds = false;
        bool farEnd = false;
        for (const std::string& fd : descriptors(base + "/fd")) {
            struct stat st {};
            if (::stat((base + "/fd/" + fd).c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
                continue;
            if (st.st_rdev == device.st_rdev)
                holds = true;
            else if (ptySlave && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2 &&
                     masterIndex(base + "/fdinfo/" + fd) == ptyIndex)
                farEnd = true; // /dev/ptmx, the master of this very line
        }
        if (holds && !farEnd)
            holders.push_back({pid, programName(procRoot, pid)});
    }
    return holders;
}

QString inUseText(const std::vector<PortHolder>& holders)
{
    QStringList names;
    for (const PortHolder& holder : holders)
        names << QStringLiteral("%1 (pid %2)").arg(holder.program).arg(holder.pid);
    return QStringLiteral("in use by ") + names.join(QStringLiteral(", "));
}
