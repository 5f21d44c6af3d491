// The workbook export of a long recording through the real engine to an xlsx
// file: seconds in all and per stage, and peak memory above the process's
// footprint with the rows already listed. Each size runs in its own process, so
// every peak is its own.
//
// Usage: bench_workbook_export [rows...]   (default 30000 1000000)

#include "core/export/export_host.h"
#include "core/record/reading_row.h"
#include "workbook/row_source.h"
#include "workbook/workbook_export.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t SampleIntervalMs = 500; // 120 samples a minute
constexpr std::uint32_t StartOfDayMs = 8u * 3600u * 1000u;
constexpr std::size_t OverloadEvery = 97;

long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User and system time of this process so far: unlike the wall clock, barely
// swayed by other work on the machine.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Stands in for the window: answers the dialog with a file and times each
// progress text.
class TimingHost : public ExportHost {
public:
    explicit TimingHost(QString path) : path_(std::move(path)) {}

    QString chooseSaveFile(const QString&, Overwrite) override { return path_; }
    void setStatusText(const QString& text) override
    {
        marks.push_back({text, Clock::now(), cpuSeconds()});
    }
    void setPaused(bool) override {}
    void showMessage(const QString& text, const QString&, MessageKind) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }

    struct Mark {
        QString text;
        Clock::time_point at;
        double cpu;
    };
    std::vector<Mark> marks;

private:
    QString path_;
};

int runOnce(std::size_t count)
{
    // The rows as the readings list keeps them: compact, texts made when asked.
    std::vector<ReadingRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        ReadingRow& row = rows[i];
        row.mode = ModeIndex(1 + i / 5000 % 4);
        row.decimals = 3;
        row.value = i % OverloadEvery == 0 ? OverloadValue : double(i % 20000) / 1000.0 - 10.0;
        row.timeOfDayMs = std::uint32_t((StartOfDayMs + i * SampleIntervalMs) % MsPerDay);
    }
    const RowSource source{
        [&] { return std::uint64_t(rows.size()); },
        [&](std::uint64_t i) { return rowTexts(i + 1, rows[i]); },
        [&](std::uint64_t i, RowColumn column) { return rowText(i + 1, rows[i], column); }};

    QTemporaryDir dir;
    TimingHost host(dir.filePath("bench"));
    const long baseline = residentKiB();
    const auto start = Clock::now();
    const double startCpu = cpuSeconds();
    const bool saved = exportWorkbook(host, source) == ExportOutcome::Saved;
    const auto end = Clock::now();
    const double endCpu = cpuSeconds();
    if (!saved)
        return 1;

    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    std::printf("workbook export, %zu rows: %.2f s (%.2f s CPU), peak %.1f MB above the %.1f MB "
                "before, file %.1f MB\n",
                count, seconds(start, end), endCpu - startCpu, (peakKiB() - baseline) / 1024.0,
                baseline / 1024.0, QFileInfo(dir.filePath("bench.xls")).size() / 1e6);
    Clock::time_point from = start;
    double fromCpu = startCpu;
    for (const TimingHost::Mark& mark : host.marks) {
        std::printf("  %6.2f s (%5.2f s CPU)  to \"%s\"\n", seconds(from, mark.at),
                    mark.cpu - fromCpu, qPrintable(mark.text));
        from = mark.at;
        fromCpu = mark.cpu;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::size_t(std::strtoull(argv[i], nullptr, 10)));
    if (counts.empty())
        counts = {30000, 1000000};

    int failures = 0;
    for (const std::size_t count : counts) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const int result = runOnce(count);
            std::fflush(stdout);
            std::_Exit(result);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "export of %zu rows failed\n", count);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
