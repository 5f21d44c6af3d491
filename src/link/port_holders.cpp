#include "link/port_holders.h"

#include <QStringList>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The major numbers Linux gives pseudo-terminal slaves (/dev/pts/N).
bool isPtySlave(dev_t device)
{
    const unsigned majorNumber = major(device);
    return majorNumber >= 136 && majorNumber <= 143;
}

long ptyIndex(dev_t slave)
{
    return long(minor(slave)) + long(major(slave) - 136) * 256;
}

// The multiplexer, whether reached as /dev/ptmx or as /dev/pts/ptmx.
const dev_t ptmxDevice = makedev(5, 2);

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

// The devpts instance a master opened through `link` serves. Through a devpts's
// own ptmx node it is that devpts; through /dev/ptmx (a node on devtmpfs or a
// container's /dev) the kernel takes the devpts mounted at pts/ beside the node.
// The link gives the node's path from our root when we can reach it (a holder in
// a chroot of ours), else from the root of the holder's own mount namespace (a
// container): looked up from the holder's root first, then from ours.
dev_t servedInstance(const std::string& link, dev_t nodeFileSystem, const std::string& holderBase)
{
    struct statfs fs {};
    if (::statfs(link.c_str(), &fs) == 0 && fs.f_type == DEVPTS_SUPER_MAGIC)
        return nodeFileSystem;
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
        return 0;
    std::string node(target, std::size_t(n));
    const std::string beside = node.substr(0, node.rfind('/')) + "/pts";
    for (const std::string& path : {holderBase + "/root" + beside, beside}) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return st.st_dev;
    }
    return 0;
}

QString programName(const std::string& procRoot, pid_t pid)
{
    std::ifstream comm(procRoot + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? QStringLiteral("?") : QString::fromLocal8Bit(name);
}

} // namespace

LineUse lineUse(const OpenNode& line, const OpenNode& open)
{
    if (!isPtySlave(line.device))
        return open.device == line.device ? LineUse::Line : LineUse::Unrelated;
    if (open.device == line.device)
        return open.fileSystem == line.fileSystem ? LineUse::Line : LineUse::Unrelated;
    if (open.device == ptmxDevice && open.masterIndex == ptyIndex(line.device) &&
        open.masterInstance == line.fileSystem)
        return LineUse::FarEnd;
    return LineUse::Unrelated;
}

std::vector<PortHolder> portHolders(const std::string& devicePath, const std::string& procRoot)
{
    std::vector<PortHolder> holders;
    struct stat device {};
    if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;
    const OpenNode line{device.st_dev, device.st_rdev};
    const pid_t self = ::getpid();

    for (const pid_t pid : processes(procRoot)) {
        if (pid == self)
            continue;
        const std::string base = procRoot + "/" + std::to_string(pid);
        bool holds = false;
        bool farEnd = false;
        for (const std::string& fd : descriptors(base + "/fd")) {
            struct stat st {};
            const std::string link = base + "/fd/" + fd;
            if (::stat(link.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
                continue;
            OpenNode open{st.st_dev, st.st_rdev};
            if (open.device == ptmxDevice && isPtySlave(line.device)) {
                open.masterIndex = masterIndex(base + "/fdinfo/" + fd);
                open.masterInstance = servedInstance(link, st.st_dev, base);
            }
            switch (lineUse(line, open)) {
            case LineUse::Line:
                holds = true;
                break;
            case LineUse::FarEnd:
                farEnd = true;
                break;
            case LineUse::Unrelated:
                break;
            }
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
