// The meter face on screen, offscreen: the keyed picture control, the segment
// panel following live frames, the rendered panel, and the dial.

#include "../window/accessible_texts.h"
#include "../window/app_test_rig.h"
#include "decimal_comma.h"

#include "art/picture_catalogue.h"
#include "art/picture_table.h"
#include "core/geometry/dial_geometry.h"
#include "core/meter/indicator_table.h"
#include "link/encoders/simulated_show.h"
#include "ui/face/dial_view.h"
#include "ui/face/keyed_picture.h"
#include "ui/face/lcd_extras.h"
#include "ui/face/meter_pane.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <set>
#include <vector>

using A = Annunciator;

Q_DECLARE_METATYPE(MeterDisplay)
Q_DECLARE_METATYPE(LcdDisplay)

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
        if (KeyedPicture* t = panel->indicator(i); t && t->isLit())
            out.insert(i);
    }
    return out;
}

// Counts the paint events of the widgets it watches, and the window's update
// passes (one UpdateRequest each): which pass painted what.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* window) : window_(window) { window->installEventFilter(this); }
    void watch(QWidget* widget, char name)
    {
        names_[widget] = name;
        widget->installEventFilter(this);
    }
    void watchTree(QWidget* root, char name)
    {
        watch(root, name);
        for (QWidget* child : root->findChildren<QWidget*>())
            watch(child, name);
    }
    int pass = 0;
    std::vector<std::pair<char, int>> paints; // who, in which pass

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == window_ && event->type() == QEvent::UpdateRequest)
            ++pass;
        else if (event->type() == QEvent::Paint && names_.count(object))
            paints.emplace_back(names_[object], pass);
        return false;
    }

private:
    QWidget* window_;
    std::map<QObject*, char> names_;
};

bool isReddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120;
}

} // namespace

class TestFrontPanel : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void keyedPictureControl();
    void idlePanelShowsEverythingButMicro();
    void liveFramesReachThePanel();
    void renderedPanelShowsLitAndUnlitSegments();
    void panelIsItsBackgroundAndItsLitPictures();
    void panelRepaintsOnlyWhenASegmentChanges_data();
    void panelRepaintsOnlyWhenASegmentChanges();
    void sampleRepaintsItsViewsInOnePass();
    void dialFollowsSamplesAndReset();
    void sampleDuringDialRepaintLeavesTheDial();
    void dialColumnIsThePicturesWidth();
    void dialShowsTheFaceOfItsRange_data();
    void dialShowsTheFaceOfItsRange();
    void displayIsReadAsItShows_data();
    void displayIsReadAsItShows();
    void maxMinBoxesAreReadAsTheyShow();
    void anyFamilysDisplayShowsInFull_data();
    void anyFamilysDisplayShowsInFull();
    void fifthDigitIsDrawnInTheSegmentsRed();
    void segmentFamilyFramesLeaveThePanelAsItWas();
    void anotherFamilysFramesReachThePanel();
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
    rig.app->startRecording();                 // as Start does
    QVERIFY(visibleIndicators(panel).empty()); // Start blanks the display
    for (int b = 0; b < 14; ++b)
        QCOMPARE(int(panel->previousFrame()[std::size_t(b)]), 0);

    MeterDisplay display = displayForValue(1.234, 3);
    display.with(A::Auto).with(A::DC);
    const ReadingFrame frame = encodeDisplay(display);
    QSignalSpy samples(&rig.session(), &MeterSession::sampleRecorded);
    rig.meter.start(steadySource(frame));
    // Three samples are three frames or more: the repeats never reach the panel.
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QCOMPARE(updates.count(), 1);

    // Exactly the frame's segments and annunciators.
    std::set<int> expected{Indicator::Auto, Indicator::DC, Indicator::decimalPoint(1)};
    for (int k = 1; k <= 4; ++k)
        for (char c : std::string("abcdefg"))
            if (const int i = Indicator::digitSegment(k, c);
                frame[std::size_t(i / 4)] & (0x8 >> (i % 4)))
                expected.insert(i);
    QCOMPARE(visibleIndicators(panel), expected);
    QCOMPARE(updates.at(0).at(0).toInt(), int(expected.size()));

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

void TestFrontPanel::panelIsItsBackgroundAndItsLitPictures()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected();
    panel->updateSegments(encodeDisplay(
        displayForValue(-1.234, 3).with(A::Volt).with(A::DC).with(A::Auto).with(A::Milli)));
    const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Composed here from the pictures: the panel colour, then every lit picture in
    // turn without its panel-coloured pixels.
    QImage expected(panel->size(), QImage::Format_RGB32);
    expected.fill(PanelColour);
    QRegion covered;
    int lit = 0;
    for (int i = 0; i < IndicatorCount; ++i) {
        const KeyedPicture* indicator = panel->indicator(i);
        if (!indicator)
            continue;
        const QRect at = indicator->geometry();
        covered += at;
        if (!indicator->isLit())
            continue;
        ++lit;
        const QImage picture = indicator->picture().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (QColor(picture.pixel(x, y)) != PanelColour)
                    expected.setPixel(at.x() + x, at.y() + y, picture.pixel(x, y));
    }
    QVERIFY(lit > 10);
    for (const QRect& rect : covered)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (shot.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3, composed %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shot.pixel(x, y), 0, 16)
                                         .arg(expected.pixel(x, y), 0, 16)));
}

void TestFrontPanel::panelRepaintsOnlyWhenASegmentChanges_data()
{
    QTest::addColumn<double>("next");
    QTest::addColumn<bool>("blankFirst");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("the same frame again") << 1.234 << false << false;
    QTest::newRow("one digit changed") << 1.235 << false << true;
    QTest::newRow("the same frame after a blank") << 1.234 << true << true;
}

void TestFrontPanel::panelRepaintsOnlyWhenASegmentChanges()
{
    QFETCH(double, next);
    QFETCH(bool, blankFirst);
    QFETCH(bool, repaints);
    AppRig rig;
    FrontPanel* panel = rig.panel();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    panel->showConnected();
    panel->updateSegments(encodeDisplay(displayForValue(1.234, 3).with(A::Volt)));
    QTest::qWait(50); // painted
    if (blankFirst) {
        panel->blankDisplay();
        QTest::qWait(50);
    }

    PaintLog log(rig.window());
    log.watchTree(panel, 'P');
    panel->updateSegments(encodeDisplay(displayForValue(next, 3).with(A::Volt)));
    QTest::qWait(50);
    QCOMPARE(!log.paints.empty(), repaints);
    if (repaints) // all of it in one pass
        for (const auto& [who, pass] : log.paints)
            QCOMPARE(pass, log.paints.front().second);
}

void TestFrontPanel::sampleRepaintsItsViewsInOnePass()
{
    AppRig rig;
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    PaintLog log(rig.window());
    log.watch(rig.dial(), 'D');
    log.watch(rig.graph(), 'G');
    log.watch(rig.window()->findChild<ReadingsList*>()->viewport(), 'L');
    log.watch(rig.panel()->maxValueBox(), 'M');
    // The pass current when each sample was shown, and whether it moved MAX/MIN.
    std::vector<std::pair<int, bool>> samples;
    bool boxesChanged = false;
    QObject::connect(&rig.session(), &MeterSession::maxMinChanged, rig.window(),
                     [&boxesChanged] { boxesChanged = true; });
    QObject::connect(&rig.session(), &MeterSession::sampleRecorded, rig.window(), [&] {
        samples.emplace_back(log.pass, boxesChanged);
        boxesChanged = false;
    });
    // Rising values: every sample moves the needle, adds a row and a point, raises MAX.
    std::vector<ReadingFrame> frames;
    for (int i = 1; i <= 40; ++i)
        frames.push_back(frameFor(0.1 * i, 3, {A::Volt, A::DC}));
    QVERIFY(rig.startStreaming(cyclingSource(frames)));
    QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 4, 10000);
    QTest::qWait(100); // the last sample's pass

    // The first sample's views may share their pass with the window's first paints.
    const int from = samples.front().first + 2;
    std::map<int, std::set<char>> byPass;
    for (const auto& [who, pass] : log.paints)
        if (pass >= from)
            byPass[pass].insert(who);
    std::size_t checked = 0;
    for (const auto& [shownIn, movedBoxes] : samples) {
        if (shownIn + 1 < from)
            continue;
        std::set<char> wanted{'D', 'G', 'L'};
        if (movedBoxes)
            wanted.insert('M');
        const std::set<char>& painted = byPass[shownIn + 1];
        for (char view : wanted)
            QVERIFY2(painted.count(view),
                     qPrintable(QStringLiteral("%1 not in the pass after the sample").arg(view)));
        byPass.erase(shownIn + 1);
        ++checked;
    }
    QVERIFY(checked >= 2);
    // No view painted for a sample in any other pass (a synchronous repaint would).
    for (const auto& [pass, views] : byPass)
        QVERIFY2(views.empty(), qPrintable(QStringLiteral("pass %1 painted a view").arg(pass)));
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

void TestFrontPanel::dialShowsTheFaceOfItsRange_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("range");
    // Ranges whose faces differ from the one shown before.
    const int ranges[] = {0, 1, 2, 3, 10, 20, DialRangeCount - 1};
    for (int i = 1; i < int(std::size(ranges)); ++i)
        QTest::addRow("range %d after %d", ranges[i], ranges[i - 1]) << ranges[i - 1] << ranges[i];
    QTest::newRow("back to range 0") << 3 << 0;
}

void TestFrontPanel::dialShowsTheFaceOfItsRange()
{
    QFETCH(int, before);
    QFETCH(int, range);
    AppRig rig;
    DialView* dial = rig.dial();
    dial->dialValue = 0.0; // the needle upright, right of the part compared
    dial->dialRange = std::uint16_t(before);
    (void)dial->grab();
    dial->dialRange = std::uint16_t(range);
    dial->drawDial();
    const QImage shot = dial->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage face = drawPicture(DialScaleTable[std::size_t(range)].scalePicture)
                            .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!face.isNull());
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < NeedlePivot.x() - 10; ++x)
            if (shot.pixel(x, y) != face.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not the face's").arg(x).arg(y)));
}

void TestFrontPanel::displayIsReadAsItShows_data()
{
    QTest::addColumn<MeterDisplay>("display");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("volts") << displayForValue(1.234, 3).with(A::Volt).with(A::DC) << "1.234 DCV V";
    QTest::newRow("negative millivolts")
        << displayForValue(-0.012, 3).with(A::Volt).with(A::Milli).with(A::DC) << "-0.012 DCV mV";
    QTest::newRow("overload") << displayForValue(1e9, 0).with(A::Ohm).with(A::Mega)
                              << "0L OHM M\u03A9";
    QTest::newRow("no function lit") << displayForValue(42, 0) << "42";
}

// The display is pictures; the accessibility bus reads what they show, frame by
// frame, and nothing once the display is blank.
void TestFrontPanel::displayIsReadAsItShows()
{
    QFETCH(MeterDisplay, display);
    QFETCH(QString, spoken);
    AppRig rig;
    FrontPanel* panel = rig.panel();
    auto* meterDisplay = panel->findChild<QWidget*>(QStringLiteral("meterDisplay"));
    QVERIFY(meterDisplay);
    panel->showConnected();
    QCOMPARE(spokenText(meterDisplay).name, QString());
    QCOMPARE(spokenText(meterDisplay).description, QStringLiteral("meter display"));

    panel->updateSegments(encodeDisplay(displayForValue(8.8, 1).with(A::Hertz)));
    QCOMPARE(spokenText(meterDisplay).name, QStringLiteral("8.8 FRE Hz"));
    panel->updateSegments(encodeDisplay(display));
    QCOMPARE(spokenText(meterDisplay).name, spoken);
    panel->blankDisplay();
    QCOMPARE(spokenText(meterDisplay).name, QString());
}

// A box's text is its value on the bus; its name says which box it is.
void TestFrontPanel::maxMinBoxesAreReadAsTheyShow()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    MaxMinBoxes boxes;
    boxes.maxValue = QStringLiteral("1.234V");
    boxes.maxTime = QStringLiteral("09:05:03:007");
    boxes.minValue = QStringLiteral("-0.012V");
    boxes.minTime = QStringLiteral("09:05:04:011");
    panel->showMaxMin(boxes);
    const std::pair<QLineEdit*, const char*> read[] = {
        {panel->maxValueBox(), "MAX value"},
        {panel->maxTimeBox(), "MAX time"},
        {panel->minValueBox(), "MIN value"},
        {panel->minTimeBox(), "MIN time"},
    };
    for (const auto& [box, name] : read) {
        QCOMPARE(spokenText(box).name, QString::fromLatin1(name));
        QCOMPARE(spokenText(box).value, box->text());
    }
    QCOMPARE(spokenText(panel->maxValueBox()).value, QStringLiteral("1.234V"));
}

namespace {

// The indicators a segment frame lights.
std::set<int> litBy(const ReadingFrame& frame)
{
    std::set<int> lit;
    for (int i = 0; i < IndicatorCount; ++i) {
        if (IndicatorTable[std::size_t(i)].controlId != 0 &&
            (frame[std::size_t(i / 4)] & (0x8 >> (i % 4))))
            lit.insert(i);
    }
    return lit;
}

LcdDisplay fiveDigits(const char (&digits)[6], int point, bool minus = false)
{
    LcdDisplay d;
    d.digitCount = 5;
    std::copy_n(digits, 5, d.digits.begin());
    d.decimalPoint = std::uint8_t(point);
    d.minus = minus;
    return d;
}

MeterDisplay fourDigits(const char (&digits)[5], int point, bool minus = false)
{
    MeterDisplay d;
    std::copy_n(digits, 4, d.digits.begin());
    d.decimalPoint = point;
    d.minus = minus;
    return d;
}

} // namespace

void TestFrontPanel::anyFamilysDisplayShowsInFull_data()
{
    QTest::addColumn<LcdDisplay>("display");
    QTest::addColumn<MeterDisplay>("pictures"); // what the segment pictures show
    QTest::addColumn<bool>("fifthDigit");
    QTest::addColumn<QString>("marks");

    LcdDisplay four;
    four.digits = {'1', '2', '3', '4', ' '};
    four.decimalPoint = 1;
    four.minus = true;
    four.with(A::Volt).with(A::DC).with(A::Auto);
    QTest::newRow("four digits, minus, point, unit")
        << four << fourDigits("1234", 1, true).with(A::Volt).with(A::DC).with(A::Auto) << false
        << "";
    QTest::newRow("five digits: 3.9999 V AC")
        << fiveDigits("39999", 1).with(A::Volt).with(A::AC)
        << fourDigits("9999", 0).with(A::Volt).with(A::AC) << true << "";
    QTest::newRow("five digits, minus, HOLD: -123.45 mA")
        << fiveDigits("12345", 3, true).with(A::Milli).with(A::Ampere).with(A::Hold)
        << fourDigits("2345", 2).with(A::Milli).with(A::Ampere) << true << "HOLD";
    QTest::newRow("MAX and MIN with a temperature")
        << fiveDigits(" 0235", 4).with(A::Celsius).with(A::Max).with(A::Min)
        << fourDigits("0235", 3).with(A::Celsius) << true << "MAX MIN";
}

void TestFrontPanel::anyFamilysDisplayShowsInFull()
{
    QFETCH(LcdDisplay, display);
    QFETCH(MeterDisplay, pictures);
    QFETCH(bool, fifthDigit);
    QFETCH(QString, marks);
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected();
    panel->showDisplay(display);
    QCOMPARE(visibleIndicators(panel), litBy(encodeDisplay(pictures)));
    QCOMPARE(panel->extras()->shown().hasFifthDigit, fifthDigit);
    QCOMPARE(panel->extras()->marksText(), marks);
    QCOMPARE(panel->extras()->isHidden(), !fifthDigit && marks.isEmpty());
    // A blank (silence, a lost line) puts the extras out too.
    panel->blankDisplay();
    QVERIFY(visibleIndicators(panel).empty());
    QVERIFY(panel->extras()->isHidden());
}

void TestFrontPanel::fifthDigitIsDrawnInTheSegmentsRed()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected();
    auto redIn = [panel](const QRect& box) {
        QCoreApplication::processEvents(); // as the event loop leaves the panel
        const QImage shot = panel->grab().toImage();
        int red = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                red += QColor(shot.pixel(x, y)) == QColor(255, 0, 0);
        return red;
    };
    const QRect box = panel->extras()->geometry();
    const QRect digit1 = panel->indicator(Indicator::digitSegment(1, 'e'))->geometry();
    // Left of digit 1: where only the fifth digit and its minus are drawn.
    const QRect left(box.left(), digit1.top() - 40, digit1.left() - box.left() - 1, 120);
    panel->showDisplay(fiveDigits(" 1234", 0));
    QCOMPARE(redIn(left), 0);
    panel->showDisplay(fiveDigits("81234", 0));
    const int eight = redIn(left);
    QVERIFY2(eight > 50, QByteArray::number(eight));
    panel->showDisplay(fiveDigits("11234", 0));
    const int one = redIn(left);
    QVERIFY2(one > 10 && one < eight, QByteArray::number(one));
}

void TestFrontPanel::segmentFamilyFramesLeaveThePanelAsItWas()
{
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected();
    const ReadingFrame frame =
        encodeDisplay(displayForValue(-1.234, 3).with(A::Volt).with(A::DC).with(A::Auto));
    panel->updateSegments(frame);
    const QImage before = panel->grab().toImage();
    const std::set<int> lit = visibleIndicators(panel);
    QSignalSpy updates(panel, &FrontPanel::segmentsUpdated);
    // The session hands the segment family's frames on both ways: the second is a no-op.
    panel->updateMeterFrame(MeterFrame::of(Protocol::Fs9721, frame));
    QCOMPARE(updates.count(), 0);
    QCOMPARE(visibleIndicators(panel), lit);
    QVERIFY(panel->extras()->isHidden());
    QCOMPARE(panel->grab().toImage(), before);
}

void TestFrontPanel::anotherFamilysFramesReachThePanel()
{
    const SimulatedShow show{.value = 12.345, .decimals = 3, .mode = Mode::DcVolt, .hold = true};
    const std::vector<std::uint8_t> bytes = encodeFamilyFrame(Protocol::Ascii11, show);
    QVERIFY(!bytes.empty());
    const ProtocolFamily& family = protocolFamily(Protocol::Ascii11);
    AppRig rig;
    FrontPanel* panel = rig.panel();
    panel->showConnected();
    panel->updateMeterFrame(MeterFrame::of(Protocol::Ascii11, bytes));
    const PanelLcd expected = panelLcdFor(family.display(bytes));
    QCOMPARE(visibleIndicators(panel), litBy(expected.segments));
    QVERIFY(visibleIndicators(panel).count(Indicator::Volt));
    QCOMPARE(panel->extras()->shown(), expected);
    QVERIFY(panel->extras()->shown().hasFifthDigit);
}

QTEST_MAIN(TestFrontPanel)
#include "tst_front_panel.moc"
