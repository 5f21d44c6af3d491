// The records' costs: appending to the readings list, the text export, and a
// full redraw of the trend graph. Prints figures; each part runs on its own so
// its peak memory is its own.
//
// Usage: bench_records                all four, each in a process of its own
//        bench_records model [rows]   append to the model (default 10 000 000)
//        bench_records view [rows]    the list on screen at 10 000, 100 000, ... rows (1 000 000)
//        bench_records text [rows]    SAVE TXT FILE of that many rows (1 000 000)
//        bench_records graph [width]  redraw the graph over a full window (930 px)

#include "core/export/export_host.h"
#include "core/record/sample_store.h"
#include "ui/records/readings_list.h"
#include "ui/records/readings_model.h"
#include "ui/records/trend_graph.h"
#include "ui/records/view_exports.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double nsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

MeterReading readingFor(long i)
{
    return {double(i % 4000) / 1000.0, 3, ModeIndex(1 + i % 23)};
}

// Appends in blocks and prints the cost per append of each, to show it stays flat.
template <typename Append> void appendInBlocks(long rows, long block, Append append)
{
    const long before = peakRssKiB();
    const auto all = Clock::now();
    for (long done = 0; done < rows;) {
        const long n = std::min(block, rows - done);
        const auto start = Clock::now();
        for (long i = 0; i < n; ++i, ++done)
            append(done);
        std::printf("  rows %9ld..%9ld: %7.1f ns/append\n", done - n, done - 1, nsSince(start) / n);
    }
    const double total = nsSince(all);
    const long grown = peakRssKiB() - before;
    std::printf("  %ld rows: %.1f ns/append overall, peak RSS +%ld KiB = %.1f bytes/row\n", rows,
                total / rows, grown, grown * 1024.0 / rows);
}

void benchModel(long rows)
{
    std::printf("readings model, %ld appends:\n", rows);
    ReadingsModel model;
    appendInBlocks(rows, rows / 10, [&](long i) {
        model.appendReading(readingFor(i), std::uint32_t(i % MsPerDay));
    });
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The list as on screen: at each size, the cost of one append with its scroll to
// the bottom and the repaint that follows, and of jumping about the list.
void benchView(long rows)
{
    std::printf("readings list (model + table view, shown), up to %ld rows:\n", rows);
    const long before = peakRssKiB();
    ReadingsModel model;
    ReadingsList list(model);
    list.resize(465, 300);
    list.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    const int probes = 100;
    for (long size = 10'000; size <= rows; size *= 10) {
        while (model.rowCount() < size - probes)
            model.appendReading(readingFor(model.rowCount()), 0); // the view lays out later
        list.scrollToBottom();
        QCoreApplication::processEvents();

        std::vector<double> appendUs, scrollUs;
        for (int p = 0; p < probes; ++p) {
            const auto start = Clock::now();
            list.addReading(readingFor(model.rowCount()), 0);
            list.viewport()->repaint();
            appendUs.push_back(nsSince(start) / 1000.0);
        }
        for (int j = 0; j < probes; ++j) {
            const auto start = Clock::now();
            bar->setValue(int(std::int64_t(bar->maximum()) * ((j * 37) % probes) / probes));
            list.viewport()->repaint();
            scrollUs.push_back(nsSince(start) / 1000.0);
        }
        std::printf("  %8d rows: append + scroll to bottom + repaint median %5.0f us; "
                    "jump + repaint median %5.0f us\n",
                    model.rowCount(), medianOf(appendUs), medianOf(scrollUs));
    }
    const long grown = peakRssKiB() - before;
    std::printf("  peak RSS +%ld KiB = %.1f bytes/row (model and view)\n", grown,
                grown * 1024.0 / model.rowCount());
}

class QuietHost : public ExportHost {
public:
    explicit QuietHost(QString path) : path_(std::move(path)) {}
    QString chooseSaveFile(const QString&, Overwrite) override { return path_; }
    void setStatusText(const QString& text) override { last = text; }
    void setPaused(bool) override {}
    void showMessage(const QString& text, const QString&, MessageKind) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    QString last;

private:
    QString path_;
};

void benchText(long rows)
{
    ReadingsModel model;
    for (long i = 0; i < rows; ++i)
        model.appendReading(readingFor(i), std::uint32_t(i * 500 % MsPerDay));
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.txt");
    QuietHost host(path);
    const auto start = Clock::now();
    const ExportOutcome outcome = saveReadingsText(host, model);
    const double ms = nsSince(start) / 1e6;
    std::printf("text export, %ld rows: %.0f ms (%s, %lld bytes, \"%s\")\n", rows, ms,
                outcome == ExportOutcome::Saved ? "saved" : "NOT saved", QFileInfo(path).size(),
                qPrintable(host.last));
}

void benchGraph(int width)
{
    SampleStore store;
    LocalTime t;
    for (int i = 0; i < SampleStore::capacity; ++i) {
        t.second = std::uint16_t(i % 60);
        store.appendSample(3.0 * std::sin(i / 20.0) + (i % 97 == 0 ? 999999.0 : 0.0), t);
    }
    TrendGraph graph(store);
    graph.resize(width, 330);
    graph.updateGraph(1, 3.9, -3.9); // a full window: the newest sample in the last column

    QImage target(graph.clientSize(), QImage::Format_RGB32);
    const int rounds = 2000;
    std::vector<double> paintUs, geometryUs;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        const TrendPicture p = graph.picture();
        geometryUs.push_back(nsSince(start) / 1000.0);
        start = Clock::now();
        QPainter painter(&target);
        graph.paint(painter);
        painter.end();
        paintUs.push_back(nsSince(start) / 1000.0);
    }
    std::sort(paintUs.begin(), paintUs.end());
    std::sort(geometryUs.begin(), geometryUs.end());
    auto pct = [](const std::vector<double>& v, double q) {
        return v[std::size_t(q * (v.size() - 1))];
    };
    std::printf("graph redraw at %d x %d, %d samples drawn: paint median %.0f us, p99 %.0f us "
                "(of which the geometry: median %.0f us)\n",
                width, graph.clientSize().height(), sampleColumns(width), pct(paintUs, 0.5),
                pct(paintUs, 0.99), pct(geometryUs, 0.5));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come
    if (argc == 1) {
        int failed = 0;
        for (const char* each : {"model", "view", "text", "graph"}) {
            const std::string command = std::string("'") + argv[0] + "' " + each;
            failed |= std::system(command.c_str());
        }
        return failed ? 1 : 0;
    }
    QApplication app(argc, argv);
    const char* part = argv[1];
    const long n = argc > 2 ? std::atol(argv[2]) : 0;
    if (!std::strcmp(part, "model"))
        benchModel(n > 0 ? n : 10'000'000);
    else if (!std::strcmp(part, "view"))
        benchView(n > 0 ? n : 1'000'000);
    else if (!std::strcmp(part, "text"))
        benchText(n > 0 ? n : 1'000'000);
    else if (!std::strcmp(part, "graph"))
        benchGraph(n > 0 ? int(n) : 930);
    else {
        std::fprintf(stderr, "usage: bench_records model|view|text|graph [count]\n");
        return 2;
    }
    return 0;
}
