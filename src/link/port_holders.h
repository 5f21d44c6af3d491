#pragma once

// Which processes hold a device open, found from /proc: each process's open
// descriptors are links to what they opened. A lock or TIOCEXCL shows only the
// programs that take them; this shows every one this user may look at.
//
// The far end of a pseudo-terminal (whoever holds its master, such as a
// simulated meter) is the device itself, not a user of the line: it is not named.

#include <QString>

#include <string>
#include <sys/types.h>
#include <vector>

struct PortHolder {
    pid_t pid = 0;
    QString program; // the process's name, as /proc/PID/comm gives it
};

// Every other process holding `devicePath` open; none when it is no character
// device. `procRoot` is /proc but for tests.
std::vector<PortHolder> portHolders(const std::string& devicePath,
                                    const std::string& procRoot = "/proc");

// "in use by minicom (pid 1234)"; several are joined with ", ".
QString inUseText(const std::vector<PortHolder>& holders);

// A device node as stat(2) gives it, for the line or for an open descriptor.
struct OpenNode {
    dev_t fileSystem = 0; // st_dev: where the node lives (a devpts instance for /dev/pts/N)
    dev_t device = 0;     // st_rdev
    // For a pseudo-terminal master only: the index its fdinfo gives (else -1), and
    // the devpts instance it serves: /dev/pts/ptmx serves its own, /dev/ptmx the
    // one mounted at pts/ beside it (0 when that is not known).
    long masterIndex = -1;
    dev_t masterInstance = 0;
};

enum class LineUse {
    Unrelated,
    Line,   // the line itself
    FarEnd, // the master of this very pseudo-terminal
};

// What an open descriptor is to `line`. A real tty is one device whichever node
// reaches it; a pseudo-terminal slave is only itself within its devpts instance:
// another instance (a container, a chroot, a second login) numbers its own
// lines alike.
LineUse lineUse(const OpenNode& line, const OpenNode& open);
