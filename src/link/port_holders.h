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
