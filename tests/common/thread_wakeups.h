#pragma once

// How often a thread of this process has gone to sleep and been woken (its
// voluntary context switches), for tests of threads that must not poll.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

inline long voluntarySwitches(pid_t thread)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    return -1;
}
