// orvex-record recording a simulated meter that sends 4 frames a second (the
// demo meter's performance), at 120 samples a minute: the CPU it takes as a
// percentage of one core, its peak resident memory, its context switches a
// second and the pace at which it actually recorded. Goals: under 0.5 % of a
// core and under 8 MB.
//
// Peak RSS counts every page of the shared libraries the process touched (Qt
// Core, ICU, glib, libstdc++), which other processes share; so the memory the
// recorder costs on its own (private pages, and PSS: shared pages divided among
// their users) is sampled from /proc once a second as well.
//
// Usage: bench_record_load [SECONDS] [ORVEX_RECORD] [ARGUMENT...]
//        (default 60 s, the built one; further arguments go to orvex-record, such
//        as --mqtt URL)

#include "link/demo_meter.h"
#include "link/meter_simulator.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct MemorySample {
    long privateKb = 0; // Private_Clean + Private_Dirty
    long pssKb = 0;
};

MemorySample sampleMemory(pid_t pid)
{
    MemorySample sample;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return sample;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "Pss:")
            sample.pssKb = words[1].toLong();
        else if (words[0] == "Private_Clean:" || words[0] == "Private_Dirty:")
            sample.privateKb += words[1].toLong();
    }
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string recorder = argc > 2 ? argv[2] : ORVEX_RECORD_EXE;

    MeterSimulator meter;
    std::error_code error;
    if (!meter.open(error)) {
        std::fprintf(stderr, "pseudo-terminal: %s\n", error.message().c_str());
        return 1;
    }
    meter.start(demoScenario());

    QTemporaryDir dir;
    const std::string output = dir.filePath(QStringLiteral("load.tsv")).toStdString();
    const std::string duration = std::to_string(seconds);
    std::vector<std::string> args = {recorder,   "--port", meter.portPath(), "--duration", duration,
                                     "--output", output};
    for (int i = 3; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char*> argvChild;
    for (std::string& a : args)
        argvChild.push_back(a.data());
    argvChild.push_back(nullptr);

    const auto began = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (const int e =
            posix_spawn(&pid, recorder.c_str(), nullptr, nullptr, argvChild.data(), environ)) {
        std::fprintf(stderr, "%s: %s\n", recorder.c_str(), std::strerror(e));
        return 1;
    }
    int status = 0;
    rusage usage{};
    MemorySample peak;
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        if (ended < 0) {
            std::perror("wait4");
            return 1;
        }
        const MemorySample now = sampleMemory(pid);
        peak.privateKb = std::max(peak.privateKb, now.privateKb);
        peak.pssKb = std::max(peak.pssKb, now.pssKb);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    meter.stop();

    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    QFile file(QString::fromStdString(output));
    const long rows = file.open(QIODevice::ReadOnly) ? long(file.readAll().count('\n')) - 1 : -1;

    std::printf("orvex-record, %d s at 120/min on a meter sending 4 frames/s (exit %d)\n", seconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  CPU: %.3f s user+sys in %.1f s = %.3f %% of one core (goal < 0.5 %%)\n", cpu,
                wall, 100.0 * cpu / wall);
    std::printf("  peak RSS: %.2f MB (goal < 8 MB); of it private %.2f MB, PSS %.2f MB\n",
                double(usage.ru_maxrss) / 1024.0, double(peak.privateKb) / 1024.0,
                double(peak.pssKb) / 1024.0);
    std::printf("  context switches: %.1f a second (%ld voluntary, %ld involuntary)\n",
                double(usage.ru_nvcsw + usage.ru_nivcsw) / wall, usage.ru_nvcsw, usage.ru_nivcsw);
    std::printf("  rows recorded: %ld = %.1f a minute\n", rows, 60.0 * double(rows) / wall);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
