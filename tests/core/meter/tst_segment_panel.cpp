// The indicator table and the update that applies frames to the indicators.

#include "core/meter/indicator_table.h"
#include "core/meter/meter_display.h"
#include "core/meter/segment_panel.h"
#include "frame_test_util.h"

#include <QtTest>

#include <map>
#include <set>

namespace {

using A = Annunciator;

// Indicators as a panel would hold them: a visible set, and every call counted.
struct FakeIndicators {
    std::set<int> visible;
    int calls = 0;
    void operator()(int index, bool lit)
    {
        ++calls;
        if (lit)
            visible.insert(index);
        else
            visible.erase(index);
    }
};

std::set<int> digitSegments(int k, const char* letters)
{
    std::set<int> out;
    for (const char* c = letters; *c; ++c)
        out.insert(Indicator::digitSegment(k, *c));
    return out;
}

// A display as the reader hands it over (checked), applied to a blank panel.
FakeIndicators showOnBlankPanel(const MeterDisplay& display)
{
    ReadingFrame frame = encodeDisplay(display);
    checkFrameAndClearDegrees(frame);
    SegmentPanel panel;
    FakeIndicators indicators;
    panel.updateSegments(frame, std::ref(indicators));
    return indicators;
}

// A display with every digit blank and nothing lit.
MeterDisplay blankDisplay()
{
    MeterDisplay display;
    display.digits = {' ', ' ', ' ', ' '};
    return display;
}

} // namespace

Q_DECLARE_METATYPE(MeterDisplay)

class TestSegmentPanel : public QObject {
    Q_OBJECT

private slots:
    void tableHas54IndicatorsWithUniqueControls();
    void namedIndicatorsFollowTheMetersWiring_data();
    void namedIndicatorsFollowTheMetersWiring();
    void firstFrameLightsExactlyItsBits();
    void sameFrameAgainChangesNothing();
    void bitsWithoutAnIndicatorAreCopiedButNotShown();
    void degreesBesideAnotherUnitNeverLight();
    void unreadableDisplayIsShownSegmentForSegment();
};

void TestSegmentPanel::tableHas54IndicatorsWithUniqueControls()
{
    std::set<int> controls;
    int withIndicator = 0;
    for (const IndicatorEntry& e : IndicatorTable) {
        QCOMPARE(e.controlId == 0, e.pictureId == PictureId::None);
        if (e.controlId == 0)
            continue;
        ++withIndicator;
        QVERIFY(controls.insert(e.controlId).second);
        // The LCD's own pictures, never a dial face.
        QVERIFY(e.pictureId >= PictureId::Panel && e.pictureId <= PictureId::DecimalPoint);
    }
    QCOMPARE(withIndicator, 54);
    QCOMPARE(IndicatorTable[std::size_t(indicatorIndex({1, 0x4}))].controlId, 0);
    QCOMPARE(IndicatorTable[std::size_t(indicatorIndex({14, 0x1}))].controlId, 0);
    // Every digit follows one pattern: e, f, a in its even byte, d, c, g, b in the odd one.
    for (int k = 1; k <= 4; ++k) {
        for (char c : {'a', 'd', 'g'}) {
            QCOMPARE(IndicatorTable[std::size_t(Indicator::digitSegment(k, c))].pictureId,
                     PictureId::HorizontalSegment);
        }
        for (char c : {'b', 'c', 'e', 'f'}) {
            QCOMPARE(IndicatorTable[std::size_t(Indicator::digitSegment(k, c))].pictureId,
                     PictureId::VerticalSegment);
        }
    }
}

void TestSegmentPanel::namedIndicatorsFollowTheMetersWiring_data()
{
    // The simulated meter's encoder has its own wiring table: each thing it lights
    // must light the indicator of that name and nothing else.
    QTest::addColumn<MeterDisplay>("display");
    QTest::addColumn<int>("indicator");
    struct Named {
        Annunciator annunciator;
        int indicator;
        const char* tag;
    };
    const Named annunciators[] = {
        {A::AC, Indicator::AC, "AC"},
        {A::Auto, Indicator::Auto, "Auto"},
        {A::Link, Indicator::Link, "Link"},
        {A::Micro, Indicator::Micro, "Micro"},
        {A::Nano, Indicator::Nano, "Nano"},
        {A::Kilo, Indicator::Kilo, "Kilo"},
        {A::Diode, Indicator::Diode, "Diode"},
        {A::Milli, Indicator::Milli, "Milli"},
        {A::Percent, Indicator::Percent, "Percent"},
        {A::Mega, Indicator::Mega, "Mega"},
        {A::Sound, Indicator::Sound, "Sound"},
        {A::Farad, Indicator::Farad, "Farad"},
        {A::Ohm, Indicator::Ohm, "Ohm"},
        {A::Rel, Indicator::Rel, "Rel"},
        {A::DC, Indicator::DC, "DC"},
        {A::Ampere, Indicator::Ampere, "Ampere"},
        {A::Volt, Indicator::Volt, "Volt"},
        {A::Hertz, Indicator::Hertz, "Hertz"},
        {A::Battery, Indicator::Battery, "Battery"},
        {A::Fahrenheit, Indicator::Fahrenheit, "Fahrenheit"},
        {A::Celsius, Indicator::Celsius, "Celsius"},
        {A::HFE, Indicator::HFE, "HFE"},
    };
    for (const Named& n : annunciators)
        QTest::newRow(n.tag) << blankDisplay().with(n.annunciator) << n.indicator;
    MeterDisplay minus = blankDisplay();
    minus.minus = true;
    QTest::newRow("minus sign") << minus << int(Indicator::Minus);
    for (int k = 1; k <= 3; ++k) {
        MeterDisplay point = blankDisplay();
        point.decimalPoint = k;
        QTest::addRow("point after digit %d", k) << point << Indicator::decimalPoint(k);
    }
    for (int k = 1; k <= 4; ++k) {
        MeterDisplay dash = blankDisplay();
        dash.digits[std::size_t(k - 1)] = '-';
        QTest::addRow("middle segment of digit %d", k) << dash << Indicator::digitSegment(k, 'g');
    }
}

void TestSegmentPanel::namedIndicatorsFollowTheMetersWiring()
{
    QFETCH(MeterDisplay, display);
    QFETCH(int, indicator);
    QCOMPARE(showOnBlankPanel(display).visible, std::set<int>{indicator});
}

void TestSegmentPanel::firstFrameLightsExactlyItsBits()
{
    // 1.234 with AUTO and DC, after Start has blanked the panel.
    MeterDisplay display = displayForValue(1.234, 3);
    const FakeIndicators indicators = showOnBlankPanel(display.with(A::Auto).with(A::DC));

    std::set<int> expected{Indicator::Auto, Indicator::DC, Indicator::decimalPoint(1)};
    for (auto [k, letters] :
         std::map<int, const char*>{{1, "bc"}, {2, "abged"}, {3, "abgcd"}, {4, "fgbc"}})
        expected.merge(digitSegments(k, letters));
    QCOMPARE(indicators.visible, expected);
    QCOMPARE(indicators.calls, int(expected.size()));
}

void TestSegmentPanel::sameFrameAgainChangesNothing()
{
    ReadingFrame frame = encodeDisplay(displayForValue(-8.8, 1).with(A::Volt));
    SegmentPanel panel;
    FakeIndicators indicators;
    panel.updateSegments(frame, std::ref(indicators));
    const int first = indicators.calls;
    QVERIFY(first > 0);
    QCOMPARE(panel.updateSegments(frame, std::ref(indicators)), 0);
    QCOMPARE(indicators.calls, first);

    // Only what differs changes: 8.8 -> 8.0 turns off one g segment.
    ReadingFrame next = encodeDisplay(displayForValue(-8.0, 1).with(A::Volt));
    QCOMPARE(panel.updateSegments(next, std::ref(indicators)), 1);
    QVERIFY(!indicators.visible.count(Indicator::digitSegment(4, 'g')));
}

void TestSegmentPanel::bitsWithoutAnIndicatorAreCopiedButNotShown()
{
    SegmentPanel panel;
    FakeIndicators indicators;
    ReadingFrame frame = frameFromHex("14 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E1");
    panel.updateSegments(frame, std::ref(indicators));
    QCOMPARE(indicators.calls, 0);
    QCOMPARE(frameToHex(panel.previousFrame()), frameToHex(frame));
}

void TestSegmentPanel::degreesBesideAnotherUnitNeverLight()
{
    MeterDisplay display = displayForValue(20.5, 1);
    const FakeIndicators indicators = showOnBlankPanel(display.with(A::Volt).with(A::Celsius));
    QVERIFY(indicators.visible.count(Indicator::Volt));
    QVERIFY(!indicators.visible.count(Indicator::Celsius));
}

void TestSegmentPanel::unreadableDisplayIsShownSegmentForSegment()
{
    // " 0.L " on the ohm range: the decoder calls it an overload, the panel shows it as it is.
    MeterDisplay display = displayForValue(1e9, 0);
    const FakeIndicators indicators = showOnBlankPanel(display.with(A::Ohm).with(A::Mega));
    std::set<int> expected{Indicator::Ohm, Indicator::Mega, Indicator::decimalPoint(2)};
    expected.merge(digitSegments(2, "abcdef"));
    expected.merge(digitSegments(3, "fed"));
    QCOMPARE(indicators.visible, expected);
}

QTEST_GUILESS_MAIN(TestSegmentPanel)
#include "tst_segment_panel.moc"
