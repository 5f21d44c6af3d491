// The meter face on screen, offscreen: the keyed picture control, the segment
// panel following live frames, the rendered panel, and the dial.

#include "../window/app_test_rig.h"

#include "art/picture_table.h"
#include "core/indicator_table.h"
#include "ui/face/dial_view.h"
#include "ui/face/keyed_picture.h"
#include "ui/face/meter_pane.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <set>

using A = Annunciator;

namespace {

const QColor Blue(0, 0, 255);

// A known background with one picture control on it, rendered.
QImage renderOver(const QColor& background, const QImage& picture, const QColor& key)
{
    QWidget host;
    host.resize(picture.width() + 4, picture.height() + 4);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, background);
    host.setPalette(pal);
    auto* control = new KeyedPicture(&host);
    control->transparentColour = key;
    control->setPicture(picture);
    control->setGeometry(2, 2, picture.width(), picture.height());
    return host.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::set<int> visibleIndicators(FrontPanel* panel)
{
    std::set<int> out;
    for (int i = 0; i < IndicatorCount; ++i) {
        if (KeyedPicture* t = panel->indicator(i); t && t->isVisibleTo(panel))
            out.insert(i);
    }
    return out;
}

bool isReddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120;
}

} // namespace

class TestFrontPanel : public QObject {
    Q_OBJECT

private slots:
    void keyedPictureControl();
    void idlePanelShowsEverythingButMicro();
    void liveFramesReachThePanel();
    void renderedPanelShowsLitAndUnlitSegments();
    void dialFollowsSamplesAndReset();
    void sampleDuringDialRepaintLeavesTheDial();
    void dialColumnIsThePicturesWidth();
};

void TestFrontPanel::keyedPictureControl()
{
    // All transparent: the background shows through everywhere.
    QImage clear(20, 10, QImage::Format_RGB32);
    clear.fill(PanelColour);
    QImage out = renderOver(Blue, clear, PanelColour);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            QCOMPARE(QColor(out.pixel(x, y)), Blue);

    // No transparent pixel: the whole rectangle is covered.
    QImage solid(20, 10, QImage::Format_RGB32);
    solid.fill(QColor(0, 128, 129)); // one step from the key is not the key
    out = renderOver(Blue, solid, PanelColour);
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 22; ++x)
            QCOMPARE(QColor(out.pixel(x, y)), QColor(0, 128, 129));
    QCOMPARE(QColor(out.pixel(1, 1)), Blue);

    // A red segment over the panel colour: only the segment's own pixels change.
    PictureTable pictures;
    const QImage segment = pictures.picture(PictureId::VerticalSegment);
    out = renderOver(PanelColour, segment, PanelColour);
    int changed = 0;
    for (int y = 0; y < segment.height(); ++y) {
        for (int x = 0; x < segment.width(); ++x) {
            const QRgb in = segment.pixel(x, y);
            const QRgb shown = out.pixel(x + 2, y + 2);
            QCOMPARE(shown, in); // keyed pixels show the panel, which is the same colour
            if (QColor(in) != PanelColour)
                ++changed;
        }
    }
    QVERIFY(changed > segment.width() * segment.height() / 2);
    QCOMPARE(QColor(out.pixel(2, 2)), PanelColour); // the pointed corner stays panel colour
}

void TestFrontPanel::idlePanelShowsEverythingButMicro()
{
    AppRig rig;
    const std::set<int> visible = visibleIndicators(rig.panel());
    QCOMPARE(int(visible.size()), 53);
    QVERIFY(!visible.count(Indicator::Micro));
    QVERIFY(visible.count(Indicator::Milli));
    QCOMPARE(rig.panel()->indicator(Indicator::Micro)->geometry(),
             rig.panel()->indicator(Indicator::Milli)->geometry().adjusted(0, 0, -6, 0));
}

void TestFrontPanel::liveFramesReachThePanel()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    QSignalSpy updates(panel, &FrontPanel::segmentsUpdated);
    rig.window()->startRecording(rig.app->settings()); // as Start does
    QVERIFY(visibleIndicators(panel).empty());         // Start blanks the display
    for (int b = 0; b < 14; ++b)
        QCOMPARE(int(panel->previousFrame()[std::size_t(b)]), 0);

    MeterDisplay display = displayForValue(1.234, 3);
    display.with(A::Auto).with(A::DC);
    const ReadingFrame frame = encodeDisplay(display);
    rig.meter.start(steadySource(frame));
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 3, 5000);

    // Exactly the frame's segments and annunciators; the repeats changed nothing.
    std::set<int> expected{Indicator::Auto, Indicator::DC, Indicator::decimalPoint(1)};
    for (int k = 1; k <= 4; ++k)
        for (char c : std::string("abcdefg"))
            if (const int i = Indicator::digitSegment(k, c);
                frame[std::size_t(i / 4)] & (0x8 >> (i % 4)))
                expected.insert(i);
    QCOMPARE(visibleIndicators(panel), expected);
    QCOMPARE(updates.at(0).at(0).toInt(), int(expected.size()));
    for (int i = 1; i < updates.count(); ++i)
        QCOMPARE(updates.at(i).at(0).toInt(), 0);

    // Stop keeps the last frame on the panel.
    rig.session().stop();
    QCOMPARE(visibleIndicators(panel), expected);
}

void TestFrontPanel::renderedPanelShowsLitAndUnlitSegments()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected(); // blank
    // 1.234: digit 1 shows "1", so its a segment is dark and its b segment lit.
    panel->updateSegments(encodeDisplay(displayForValue(1.234, 3).with(A::Volt)));
    const QImage shot = panel->grab().toImage();
    const QRect lit = panel->indicator(Indicator::digitSegment(1, 'b'))->geometry();
    const QRect unlit = panel->indicator(Indicator::digitSegment(1, 'a'))->geometry();
    QCOMPARE(QColor(shot.pixel(lit.center())), QColor(255, 0, 0));
    QCOMPARE(QColor(shot.pixel(unlit.center())), PanelColour);
    const QRect volt = panel->indicator(Indicator::Volt)->geometry();
    int ink = 0;
    for (int y = volt.top(); y <= volt.bottom(); ++y)
        for (int x = volt.left(); x <= volt.right(); ++x)
            ink += qGray(shot.pixel(x, y)) < 40;
    QVERIFY(ink > 10); // the V is drawn in black
}

void TestFrontPanel::dialFollowsSamplesAndReset()
{
    AppRig rig;
    DialView* dial = rig.dial();
    QSignalSpy recorded(&rig.session(), &MeterSession::sampleRecorded);
    QVERIFY(
        rig.startStreaming(steadySource(encodeDisplay(displayForValue(1.234, 3).with(A::Volt)))));
    QTRY_VERIFY_WITH_TIMEOUT(recorded.count() >= 1, 5000);
    QCOMPARE(int(dial->dialRange), 1);
    QCOMPARE(dial->dialValue, 1.234);
    QCOMPARE(dial->needleEnd, QPoint(297, 28));

    // The needle is drawn red along its line; the scale is the 0 to 4 picture.
    const QImage shot = dial->grab().toImage();
    QVERIFY(isReddish(shot.pixel((205 + 297) / 2, (204 + 28) / 2)));
    QVERIFY(!isReddish(shot.pixel(205, 100))); // the upright needle was erased

    rig.session().reset();
    QCOMPARE(int(dial->dialRange), 0);
    QCOMPARE(dial->dialValue, 0.0);
    QCOMPARE(dial->needleEnd, QPoint(205, 6));
}

void TestFrontPanel::sampleDuringDialRepaintLeavesTheDial()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    DialView* dial = rig.dial();
    QSignalSpy recorded(&rig.session(), &MeterSession::sampleRecorded);
    dial->drawing = 1; // as if a repaint were under way
    QVERIFY(rig.startStreaming(steadySource(encodeDisplay(displayForValue(2.5, 1).with(A::Volt)))));
    QTRY_VERIFY_WITH_TIMEOUT(recorded.count() >= 1, 5000);
    QCOMPARE(int(dial->dialRange), 0);
    QCOMPARE(dial->dialValue, 0.0);
    QCOMPARE(panel->maxValueBox()->text(),
             QStringLiteral("2.5V")); // the rest of the sample went on
    dial->drawing = 0;
    QTRY_VERIFY_WITH_TIMEOUT(recorded.count() >= 2, 5000);
    QCOMPARE(int(dial->dialRange), 1);
}

void TestFrontPanel::dialColumnIsThePicturesWidth()
{
    AppRig rig; // 930 wide
    QCOMPARE(rig.dial()->width(), rig.window()->pictures().size(MeterPane::SizingPicture).width());
    QCOMPARE(rig.dial()->width(), 409);
}

QTEST_MAIN(TestFrontPanel)
#include "tst_front_panel.moc"
