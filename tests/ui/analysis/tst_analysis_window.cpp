// The analysis window on real files: a written csv opens on the worker thread and
// shows; Home, zoom and the cursors work from the keyboard and the span line's
// figures are the file's; the SVG holds the trace as a path; the csv export holds
// exactly the span's rows; a file cut mid-line opens with a message; a stranger is
// refused with the formats the reader knows. Live, the window follows a session
// on the simulated meter: every shown sample with its index, the view's right
// edge on the newest, a new quantity as a series of its own. The plot and the
// overview keep their place in a recording whose series move as it grows.

#include "core/analysis/span_statistics.h"
#include "core/meter/meter_display.h"
#include "core/record/record_row.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"
#include "ui/analysis/analysis_plot.h"
#include "ui/analysis/analysis_window.h"
#include "ui/analysis/overview_strip.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>

namespace {

// Once a second from 12:00:00 local, a slow discharge with a wobble.
QStringList csvRows(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        LocalTime t{2026,
                    12,
                    4,
                    17,
                    std::uint16_t(12 + i / 3600),
                    std::uint16_t(i / 60 % 60),
                    std::uint16_t(i % 60),
                    0,
                    3600};
        const double v = std::round((4.2 - i * 0.0004 + 0.003 * std::sin(i)) * 1000) / 1000;
        rows << recordLine(RecordFormat::Csv, t, std::uint64_t(i),
                           MeterReading{v, 3, Mode::DcVolt});
    }
    return rows;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

bool openAndWait(AnalysisWindow& window, const QString& path)
{
    QSignalSpy done(&window, &AnalysisWindow::loadFinished);
    window.openFile(path);
    return done.wait(10000) && done.constFirst().constFirst().toBool();
}

} // namespace

class TestAnalysisWindow : public QObject {
    Q_OBJECT

private slots:
    void keyboardCursorsAndExports();
    void fileCutMidLine();
    void strangerRefused();
    void followsTheLiveSession();
    void viewsOutliveTheSeriesMoving();
    void exportButtonsSaveOrSayWhyNot_data();
    void exportButtonsSaveOrSayWhyNot();
};

void TestAnalysisWindow::keyboardCursorsAndExports()
{
    QTemporaryDir dir;
    const QStringList rows = csvRows(1200);
    const QString path =
        writeFile(dir, "run.csv", (recordHeader(RecordFormat::Csv) + rows.join("")).toUtf8());
    AnalysisWindow window;
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openAndWait(window, path));
    AnalysisPlot* plot = window.plot();
    QCOMPARE(plot->series()->size(), std::size_t(1200));
    const PlotView all = plot->view();

    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Plus);
    QVERIFY(plot->view().endMs - plot->view().startMs < all.endMs - all.startMs);
    QTest::keyClick(plot, Qt::Key_Home);
    QCOMPARE(plot->view(), all);
    QTest::keyClick(plot, Qt::Key_Minus);
    QTest::keyClick(plot, Qt::Key_Backspace);
    QCOMPARE(plot->view(), all);

    // A at the middle reading, B 300 readings on.
    QTest::keyClick(plot, Qt::Key_Return);
    QTest::keyClick(plot, Qt::Key_Return);
    for (int i = 0; i < 300; ++i)
        QTest::keyClick(plot, Qt::Key_BracketRight);
    const std::size_t a = *plot->cursorA();
    const std::size_t b = *plot->cursorB();
    QCOMPARE(b, a + 300);

    // The span line's figures, made from the file's rows by hand.
    double sum = 0, low = 1e9, high = -1e9;
    std::vector<double> v;
    for (std::size_t i = a; i <= b; ++i) {
        v.push_back(rows[int(i)].section(',', 3, 3).toDouble());
        sum += v.back();
        low = std::min(low, v.back());
        high = std::max(high, v.back());
    }
    const double mean = sum / double(v.size());
    double squares = 0;
    for (const double x : v)
        squares += (x - mean) * (x - mean);
    const QStringList lines = window.readoutText().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[3].startsWith(
        QStringLiteral("span 301 readings  min %1 V  max %2 V  mean %3 V  \u03C3 %4 V")
            .arg(QString::number(low, 'f', 3), QString::number(high, 'f', 3),
                 QString::number(mean, 'f', 3),
                 QString::number(std::sqrt(squares / double(v.size())), 'f', 3))));
    // A screen reader reads the readout: its accessible name is its text.
    const auto labels = window.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->accessibleName() == window.readoutText() && l->text() == l->accessibleName();
    }));

    // CSV: exactly the span's rows as the file had them.
    QCOMPARE(QString::fromUtf8(window.spanCsv()),
             recordHeader(RecordFormat::Csv) + rows.mid(int(a), 301).join(""));

    // SVG: valid XML with the trace as a path.
    const QByteArray svg = window.plotSvg();
    QXmlStreamReader xml(svg);
    int paths = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path")
            ++paths;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(paths >= 1);

    // PNG at a pixel ratio of two: twice the plot's pixels.
    QImage png;
    QVERIFY(png.loadFromData(window.plotPng(2.0), "PNG"));
    QCOMPARE(png.size(), plot->size() * 2);
}

void TestAnalysisWindow::fileCutMidLine()
{
    QTemporaryDir dir;
    const QByteArray whole =
        (recordHeader(RecordFormat::Tsv) + csvRows(20).join("").replace(',', '\t')).toUtf8();
    const QString path = writeFile(dir, "cut.tsv", whole.left(whole.size() - 7));
    AnalysisWindow window;
    QVERIFY(openAndWait(window, path));
    QCOMPARE(window.recording().readingCount(), std::size_t(19));
    QCOMPARE(window.recording().problems,
             QStringList("line 21: cut short (the recording ended mid-line); skipped"));
    const auto labels = window.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel* l) { return l->text().contains("line 21: cut short"); }));
}

void TestAnalysisWindow::strangerRefused()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "notes.txt", "shopping list\nmilk\n");
    AnalysisWindow window;
    QVERIFY(!openAndWait(window, path));
    const auto labels = window.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text().contains("tsv (the journal), csv, jsonl");
    }));
}

void TestAnalysisWindow::followsTheLiveSession()
{
    // Six frames of 1.5 V DC, then 12.34 mV AC for good.
    const ReadingFrame volts =
        encodeDisplay(displayForValue(1.5, 1).with(Annunciator::Volt).with(Annunciator::DC));
    const ReadingFrame millivolts = encodeDisplay(displayForValue(12.34, 2)
                                                      .with(Annunciator::Milli)
                                                      .with(Annunciator::Volt)
                                                      .with(Annunciator::AC));
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    std::atomic<int> sent{0};
    std::atomic<bool> switchNow{false};
    meter.start([&]() -> std::optional<MeterSimulator::Step> {
        const ReadingFrame& frame = switchNow ? millivolts : volts;
        ++sent;
        return MeterSimulator::Step{{frame.begin(), frame.end()}, std::chrono::milliseconds(100)};
    });
    MeterSession session;
    AnalysisWindow window;
    window.resize(1280, 800);
    window.followSession(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::vector<quint64> shownIndexes;
    connect(&session, &MeterSession::sampleRecorded, this,
            [&](const MeterReading&, quint64 index, const LocalTime&) {
                shownIndexes.push_back(index);
            });
    QVERIFY(session.start(QString::fromStdString(meter.portPath()), 600));

    AnalysisPlot* plot = window.plot();
    QTRY_VERIFY_WITH_TIMEOUT(plot->series() && plot->series()->size() >= 4, 15000);
    const Series& dc = *plot->series();
    QCOMPARE(dc.label(), QStringLiteral("DCV V"));
    for (std::size_t i = 0; i < dc.size(); ++i) {
        QCOMPARE(dc.value[i], 1.5);
        QCOMPARE(dc.index[i], shownIndexes[i]);
    }
    // Following: the right edge is on the newest sample.
    QVERIFY(plot->view().startMs <= dc.timeMs.back());
    QVERIFY(plot->view().endMs >= dc.timeMs.back());

    switchNow = true; // the DC series' storage may move once a second series joins it
    QTRY_VERIFY_WITH_TIMEOUT(plot->series() && plot->series()->label() == QStringLiteral("ACV mV"),
                             15000);
    QTRY_VERIFY_WITH_TIMEOUT(plot->series()->size() >= 2, 15000);
    session.stop();
    meter.stop();
    const Series& ac = *plot->series();
    QCOMPARE(ac.value.front(), 0.01234); // in volts
    QCOMPARE(ac.shownValue(0), 12.34);
    // The new function's series holds the last samples shown, in order, none
    // lost or twice.
    QVERIFY(ac.size() < shownIndexes.size());
    const std::size_t first = shownIndexes.size() - ac.size();
    for (std::size_t i = 0; i < ac.size(); ++i)
        QCOMPARE(ac.index[i], shownIndexes[first + i]);
}

// A live recording's vector of series reallocates when a new quantity arrives;
// the plot and the strip, holding the first series, paint it afterwards from
// where it now is (a pointer kept into the old storage would be read after it
// was freed: AddressSanitizer stops the run).
void TestAnalysisWindow::viewsOutliveTheSeriesMoving()
{
    RecordingSeries recording;
    const ReadingKind volts = readingKind(QStringLiteral("DCV V"), QStringLiteral("V"));
    Series& first = recording.series[recording.seriesFor(volts)];
    for (int i = 0; i < 50; ++i)
        first.append(1000LL * i, 60, 1.0 + i / 100.0, 3, std::uint64_t(i), 0);

    AnalysisPlot plot;
    OverviewStrip strip;
    plot.resize(400, 300);
    strip.resize(400, 40);
    plot.setSeries(&recording, 0);
    strip.setSeries(&recording, 0);
    plot.placeCursorAt(0);
    const Series* before = plot.series();

    // Every quantity there is, each a series of its own: the vector grows past
    // its capacity at least once.
    for (int q = 1; q < QuantityCount; ++q) {
        ReadingKind kind;
        kind.quantity = Quantity(q);
        kind.baseUnit = quantityFacts(kind.quantity).unit;
        kind.shown = {quantityFacts(kind.quantity).name, kind.baseUnit, 0};
        recording.seriesFor(kind);
    }
    QVERIFY(recording.series.size() > 2);
    QVERIFY(plot.series() != before); // it moved
    recording.series[0].append(50000, 60, 2.0, 3, 50, 0);
    plot.seriesGrew();
    strip.setView(plot.view());

    QVERIFY(!plot.grab().isNull());
    QVERIFY(!strip.grab().isNull());
    QCOMPARE(plot.series(), &recording.series[0]);
    QCOMPARE(strip.series(), &recording.series[0]);
    QCOMPARE(plot.series()->size(), std::size_t(51));

    // A recording emptied by a reset leaves the views with nothing, not a stale series.
    recording = RecordingSeries{};
    QCOMPARE(plot.series(), nullptr);
    QVERIFY(!plot.grab().isNull());
    QVERIFY(!strip.grab().isNull());
}

void TestAnalysisWindow::exportButtonsSaveOrSayWhyNot_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("picture"); // false: the plot has no pixels to draw
    const QString png = QStringLiteral("Export the view as PNG");
    const QString svg = QStringLiteral("Export the view as SVG");
    const QString csv = QStringLiteral("Export the span as CSV");
    QTest::newRow("png") << png << QStringLiteral("view.png") << true << true;
    QTest::newRow("png, unwritable") << png << QStringLiteral("view.png") << false << true;
    QTest::newRow("png, no picture") << png << QStringLiteral("view.png") << true << false;
    QTest::newRow("svg, unwritable") << svg << QStringLiteral("view.svg") << false << true;
    QTest::newRow("csv") << csv << QStringLiteral("span.csv") << true << true;
    QTest::newRow("csv, unwritable") << csv << QStringLiteral("span.csv") << false << true;
}

// The buttons save what the window shows once the file is chosen (the cursors
// placed while the dialog was open count), on a worker; a file that cannot be
// written is said with the path and the system's reason, and no file is left.
void TestAnalysisWindow::exportButtonsSaveOrSayWhyNot()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, writable);
    QFETCH(bool, picture);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, "run.csv", (recordHeader(RecordFormat::Csv) + csvRows(600).join("")).toUtf8());
    // Under a plain file, no file can be made, not even by root.
    const QString blocker = writeFile(dir, "notes.txt", "not a folder\n");
    const QString target = writable ? dir.filePath(name) : blocker + QLatin1Char('/') + name;

    AnalysisWindow window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openAndWait(window, path));
    AnalysisPlot* plot = window.plot();
    QSize plotSize;
    window.setFileChooser([&](const QString&) {
        plot->setFocus();
        QTest::keyClick(plot, Qt::Key_Return);
        QTest::keyClick(plot, Qt::Key_Return);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(plot, Qt::Key_BracketRight);
        if (!picture) {
            plot->setMinimumSize(0, 0);
            plot->resize(0, 0);
        }
        plotSize = plot->size();
        return target;
    });
    const auto buttons = window.findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.begin(), buttons.end(),
                                    [&](QPushButton* b) { return b->accessibleName() == button; });
    QVERIFY(found != buttons.end());
    (*found)->click();

    auto said = [&window] {
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->accessibleName() == QStringLiteral("Problems") && label->isVisible())
                return label->text();
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!said().isEmpty(), 10000);
    if (!picture) {
        // Not an empty file said to be saved.
        QCOMPARE(
            said(),
            QStringLiteral("Cannot save %1: a plot of 0×0 pixels makes no picture").arg(target));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    if (!writable) {
        QVERIFY2(said().startsWith(QStringLiteral("Cannot save %1: ").arg(target)),
                 qPrintable(said()));
        QVERIFY2(said().size() > QStringLiteral("Cannot save %1: ").arg(target).size(),
                 qPrintable(said()));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QCOMPARE(said(), QStringLiteral("Saved %1.").arg(name));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(*plot->cursorB(), *plot->cursorA() + 10);
    if (name.endsWith(QStringLiteral(".csv"))) {
        QCOMPARE(bytes, window.spanCsv()); // the span placed while choosing
        QCOMPARE(bytes.count('\n'), 12);
    } else {
        QImage png;
        QVERIFY(png.loadFromData(bytes, "PNG"));
        // The plot as it was when the file was chosen (the message shown since
        // has made it smaller).
        QCOMPARE(png.size(), plotSize * window.devicePixelRatioF());
    }
}

QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysis_window.moc"
