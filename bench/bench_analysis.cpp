// The analysis window's costs on a long recording: reading a 1,000,000-row journal
// (wall time on this thread, resident bytes a reading), painting the whole range
// and a 1 % zoom at 1920x1080, and the span statistics over every reading.
// Goals: read <= 1.5 s and <= 40 B a reading; each paint <= 16 ms; statistics
// <= 20 ms. Build in Release; run alone on an idle machine.

#include "core/analysis/plot_view.h"
#include "core/analysis/recording_reader.h"
#include "core/analysis/span_statistics.h"
#include "core/record/journal_format.h"
#include "ui/analysis/plot_painter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int Rows = 1000000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a shared machine wall time also counts the others.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

QByteArray journal()
{
    QByteArray bytes = journalHeader();
    bytes.reserve(qsizetype(Rows) * 56);
    LocalTime t{2026, 12, 4, 17, 0, 0, 0, 0, 3600};
    std::int64_t ms = 0;
    for (int i = 0; i < Rows; ++i) {
        // A sample every 100 ms for a little under 28 hours; a discharge with ripple.
        ms += 100;
        const std::int64_t day = ms / 86400000;
        t.day = std::uint16_t(17 + day);
        t.hour = std::uint16_t(ms / 3600000 % 24);
        t.minute = std::uint16_t(ms / 60000 % 60);
        t.second = std::uint16_t(ms / 1000 % 60);
        t.milliseconds = std::uint16_t(ms % 1000);
        const double v =
            std::round((4.2 - 0.7 * i / Rows + 0.01 * std::sin(i * 0.01)) * 1000) / 1000;
        bytes += journalLine(std::uint64_t(i), ReadingRow{v, 0, 3, Mode::DcVolt}, t);
    }
    return bytes;
}

double paintMs(const Series& s, const PlotView& view)
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double start = cpuMs();
        paintPlot(painter, image.rect(), 1.0, PlotScene{&s, view, 1000, 900000},
                  QGuiApplication::palette());
        painter.end();
        best = std::min(best, cpuMs() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.tsv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(journal()) < 0)
            return 1;
    }
    const long before = residentBytes();
    const auto start = Clock::now();
    const double startCpu = cpuMs();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    RecordingReader reader;
    reader.expectBytes(file.size());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got <= 0)
            break;
        reader.feed(QByteArrayView(chunk.constData(), got));
    }
    const RecordingSeries recording = reader.finish();
    const double readMs = msSince(start);
    const double readCpuMs = cpuMs() - startCpu;
    const long after = residentBytes();
    const Series& s = recording.series.front();
    std::printf("read %zu readings of a %.1f MB journal: %.0f ms wall, %.0f ms CPU, %.1f B "
                "resident a reading\n",
                recording.readingCount(), double(file.size()) / 1e6, readMs, readCpuMs,
                double(after - before) / double(recording.readingCount()));

    const PlotView all = fitAll(s);
    PlotView zoom = zoomTime(all, 0.01, 0.5);
    zoom = fitValues(s, zoom);
    std::printf("paint 1920x1080, whole range: %.2f ms CPU\n", paintMs(s, all));
    std::printf("paint 1920x1080, 1 %% zoom: %.2f ms CPU\n", paintMs(s, zoom));

    double best = 1e9;
    SpanStatistics stats;
    for (int round = 0; round < 5; ++round) {
        const double t0 = cpuMs();
        stats = spanStatistics(s, 0, s.size() - 1);
        best = std::min(best, cpuMs() - t0);
    }
    std::printf("span statistics over %zu readings: %.2f ms CPU (mean %.3f)\n", stats.count, best,
                stats.mean);
    return 0;
}
