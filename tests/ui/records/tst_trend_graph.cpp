// The trend graph on screen, offscreen: chosen pixels of a rendering, the
// exported picture and its bitmap, following the newest sample, scrolling held
// while the port runs, and the pointer readout.

#include "core/export/bmp_writer.h"
#include "core/record/sample_store.h"
#include "decimal_comma.h"
#include "ui/records/bitmap_pixels.h"
#include "ui/records/trend_graph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

namespace {

// A 450 x 300 graph window: drawing area 450 x 280, plot height 229, zero line
// 114; DC volts with extremes within 4 draw on a full scale of 4, so 1.0 is at y 85.
constexpr int Width = 450;
constexpr int Height = 300;
constexpr int Client = 280;
constexpr int TimeLabelTop = 231;

const QRgb Grey = qRgb(220, 220, 220);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Red = qRgb(255, 0, 0);

void fill(SampleStore& store, int samples, double value)
{
    LocalTime t;
    t.hour = 9;
    for (int i = 0; i < samples; ++i) {
        t.second = std::uint16_t(i % 60);
        store.appendSample(value, t);
    }
}

bool isDark(QRgb c)
{
    return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
}

bool anyPixel(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                return true;
    return false;
}

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120;
}

struct GraphFixture {
    GraphFixture() : graph(store) { graph.resize(Width, Height); }
    SampleStore store;
    TrendGraph graph;
};

} // namespace

class TestTrendGraph : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void renderingShowsAxisGridLabelsAndTrace();
    void screenAndExportPaintTheSame();
    void exportedBitmapIsTheDrawingAreaBottomRowFirst();
    void followsTheNewestSample();
    void userScrollingIsUndoneWhileThePortRuns();
    void pointerReadout();
    void resetDrawsAnEmptyGraph();
    void traceAndLabelsAtTwiceThePixelDensity();
};

void TestTrendGraph::renderingShowsAxisGridLabelsAndTrace()
{
    GraphFixture f;
    fill(f.store, 100, 1.0);
    f.graph.updateGraph(1, 1.0, 1.0);
    const QImage image = f.graph.renderForExport();
    QCOMPARE(image.size(), QSize(Width, Client));

    QCOMPARE(image.pixel(50, 10), Blue);  // the axis
    QCOMPARE(image.pixel(300, 22), Blue); // the second grid line
    QCOMPARE(image.pixel(300, 10), Grey); // background
    QCOMPARE(image.pixel(10, 200), Grey);
    QCOMPARE(image.pixel(100, 85), Red);  // the trace at Y(1.0)
    QCOMPARE(image.pixel(149, 85), Red);  // the 100th sample
    QCOMPARE(image.pixel(150, 85), Grey); // nothing after it
    QCOMPARE(image.pixel(100, 86), Grey);
    // The "0.0" label left of the axis by the middle line; the time labels below the plot.
    QVERIFY(anyPixel(image, QRect(20, 108, 29, 18), isDark));
    QVERIFY(anyPixel(image, QRect(50, TimeLabelTop, 60, 15), isRed));
    QVERIFY(anyPixel(image, QRect(105, TimeLabelTop, 60, 15), isRed));
    QVERIFY(!anyPixel(image, QRect(0, TimeLabelTop, 49, 15), isRed));
}

void TestTrendGraph::screenAndExportPaintTheSame()
{
    GraphFixture f;
    fill(f.store, 300, 2.5);
    f.graph.updateGraph(1, 2.5, 2.5);
    const QImage screen =
        f.graph.grab(QRect(0, 0, Width, Client)).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen, f.graph.renderForExport());
}

void TestTrendGraph::exportedBitmapIsTheDrawingAreaBottomRowFirst()
{
    GraphFixture f;
    fill(f.store, 50, -1.0);
    f.graph.updateGraph(1, -1.0, -1.0);
    const BitmapPixels pixels = bitmapPixels(f.graph.renderForExport());
    const QByteArray file = encodeBmp(pixels.rows());

    QCOMPARE(file.size(), 54 + 450 * 4 * 280);
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 18), 450u);
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 22), 280u);
    QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 28), 32);
    // The first stored row is the bottom one (plain background); the last is the
    // top, with the top grid line in blue. Blue, green, red, reserved 0.
    const int rowSize = 450 * 4;
    QCOMPARE(file.mid(54 + 100 * 4, 4), QByteArray("\xDC\xDC\xDC\x00", 4));
    QCOMPARE(file.mid(54 + 279 * rowSize + 100 * 4, 4), QByteArray("\xFF\x00\x00\x00", 4));
}

void TestTrendGraph::followsTheNewestSample()
{
    GraphFixture f;
    fill(f.store, 400, 0.5);
    f.graph.updateGraph(1, 0.5, 0.5);
    QCOMPARE(f.graph.scrollPosition(), 0); // 400 samples fit the 400 columns
    QCOMPARE(f.graph.scrollBar()->maximum(), 30000 - 400);

    fill(f.store, 1, 3.0);
    f.graph.updateGraph(1, 3.0, 0.5);
    QCOMPARE(f.graph.scrollPosition(), 1);
    QCOMPARE(f.graph.scrollBar()->value(), 1);
    // The newest sample is in the last column.
    const QImage image = f.graph.renderForExport();
    QCOMPARE(image.pixel(449, 28), Red); // Y(3.0)
}

void TestTrendGraph::userScrollingIsUndoneWhileThePortRuns()
{
    GraphFixture f;
    fill(f.store, 600, 0.5);
    f.graph.setPortRunning(true);
    f.graph.updateGraph(1, 0.5, 0.5);
    QCOMPARE(f.graph.scrollPosition(), 200);

    f.graph.scrollBar()->setValue(5);
    QCOMPARE(f.graph.scrollBar()->value(), 200);
    f.graph.scrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(f.graph.scrollBar()->value(), 200);
    QCOMPARE(f.graph.scrollPosition(), 200);

    f.graph.setPortRunning(false);
    f.graph.scrollBar()->setValue(5);
    QCOMPARE(f.graph.scrollPosition(), 5);
    QCOMPARE(f.graph.picture().timeLabels.front().text, "09:00:05"); // slot 5 at the axis
}

void TestTrendGraph::pointerReadout()
{
    GraphFixture f;
    fill(f.store, 600, 0.5);
    f.graph.updateGraph(1, 0.5, 0.5);
    QSignalSpy readout(&f.graph, &TrendGraph::pointerReadout);
    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), f.graph.mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.graph, &move);
    };
    moveTo({40, 0});
    moveTo({51, 114});
    moveTo({51, 57});
    QCOMPARE(readout.count(), 3);
    QCOMPARE(readout[0][0].toString(), "X = 0, Y = 0.000");
    QCOMPARE(readout[1][0].toString(), "X = 201, Y = 0.000"); // scrolled by 200
    QCOMPARE(readout[2][0].toString(), "X = 201, Y = 2.000");
}

void TestTrendGraph::resetDrawsAnEmptyGraph()
{
    GraphFixture f;
    fill(f.store, 100, 1.0);
    f.graph.updateGraph(1, 1.0, 1.0);
    f.store.restart();
    f.graph.updateGraph(0, 0.0, 0.0);
    QCOMPARE(f.graph.scrollPosition(), 0);
    const QImage image = f.graph.renderForExport();
    QVERIFY(!anyPixel(image, image.rect(), isRed));
    QCOMPARE(image.pixel(50, 10), Blue);
}

void TestTrendGraph::traceAndLabelsAtTwiceThePixelDensity()
{
    // A flat run of 1.0 drawn as a screen of two device pixels a logical pixel
    // draws it (QT_SCALE_FACTOR=2).
    GraphFixture f;
    fill(f.store, 100, 1.0);
    f.graph.updateGraph(1, 1.0, 1.0);
    QImage image(QSize(Width, Client) * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    {
        QPainter painter(&image);
        f.graph.paint(painter);
    }

    // The trace is one logical pixel thick: two device rows in every column it
    // crosses (above the time labels, which are red too).
    for (const int x : {2 * 60, 2 * 100 + 1, 2 * 149}) {
        int red = 0;
        for (int y = 0; y < 2 * TimeLabelTop; ++y)
            red += isRed(image.pixel(x, y)) ? 1 : 0;
        QVERIFY2(red == 2, qPrintable(QStringLiteral("column %1: %2 red").arg(x).arg(red)));
    }

    // Each label below the top one has its ink centred on its line to within a
    // device pixel.
    const TrendPicture picture = f.graph.picture();
    for (std::size_t i = 1; i < picture.grid.size(); ++i) {
        const QRect line = picture.grid[i].line;
        const double lineCentre = 2 * line.top() + (2 * line.height() - 1) / 2.0;
        int top = image.height();
        int bottom = -1;
        for (int y = std::max(0, int(lineCentre) - 16);
             y <= std::min(image.height() - 1, int(lineCentre) + 16); ++y) {
            for (int x = 0; x < 2 * AxisX - 1; ++x) {
                if (isDark(image.pixel(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (bottom < 0 && line.top() + 6 > Client)
            continue; // a line whose label the drawing area cuts off
        QVERIFY2(bottom >= 0, qPrintable(picture.grid[i].label));
        const double inkCentre = (top + bottom) / 2.0;
        QVERIFY2(std::abs(inkCentre - lineCentre) <= 1.0,
                 qPrintable(QStringLiteral("%1: ink centre %2, line %3")
                                .arg(picture.grid[i].label)
                                .arg(inkCentre)
                                .arg(lineCentre)));
    }
}

QTEST_MAIN(TestTrendGraph)
#include "tst_trend_graph.moc"
