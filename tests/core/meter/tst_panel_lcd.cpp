// Any family's display as the front panel shows it: the segment frame for the
// four right-hand digits, and the fifth digit and the marks beside it.

#include "core/meter/panel_lcd.h"

#include "core/meter/meter_display.h"

#include <QtTest>

Q_DECLARE_METATYPE(MeterDisplay)
Q_DECLARE_METATYPE(LcdDisplay)

namespace {

LcdDisplay lcd(const char (&digits)[6], int decimalPoint, bool minus = false)
{
    LcdDisplay d;
    d.digitCount = 5;
    for (int i = 0; i < 5; ++i)
        d.digits[std::size_t(i)] = digits[i];
    d.decimalPoint = std::uint8_t(decimalPoint);
    d.minus = minus;
    return d;
}

MeterDisplay segments(const char (&digits)[5], int decimalPoint, bool minus = false)
{
    MeterDisplay d;
    for (int i = 0; i < 4; ++i)
        d.digits[std::size_t(i)] = digits[i];
    d.decimalPoint = decimalPoint;
    d.minus = minus;
    return d;
}

} // namespace

class TestPanelLcd : public QObject {
    Q_OBJECT

private slots:
    void segmentFramesComeBackAsSent_data();
    void segmentFramesComeBackAsSent();
    void displaysAreSplitForThePanel_data();
    void displaysAreSplitForThePanel();
    void digitSegments_data();
    void digitSegments();
};

void TestPanelLcd::segmentFramesComeBackAsSent_data()
{
    QTest::addColumn<MeterDisplay>("display");
    QTest::newRow("1.234 V DC auto") << segments("1234", 1)
                                            .with(Annunciator::Volt)
                                            .with(Annunciator::DC)
                                            .with(Annunciator::Auto);
    QTest::newRow("-0.056 mA AC") << segments("0056", 1, true)
                                         .with(Annunciator::Milli)
                                         .with(Annunciator::Ampere)
                                         .with(Annunciator::AC);
    QTest::newRow("open: 0L megohm")
        << segments(" 0L ", 2).with(Annunciator::Mega).with(Annunciator::Ohm);
    QTest::newRow("blank digits, battery and hold-less REL")
        << segments("    ", 0).with(Annunciator::Battery).with(Annunciator::Rel);
    QTest::newRow("hFE") << segments(" 123", 0).with(Annunciator::HFE);
}

// The segment family's panel shows exactly the frame the meter sent.
void TestPanelLcd::segmentFramesComeBackAsSent()
{
    QFETCH(MeterDisplay, display);
    const ReadingFrame frame = encodeDisplay(display);
    const PanelLcd panel = panelLcdFor(protocolFamily(Protocol::Fs9721).display(frame));
    QCOMPARE(panel.segments, frame);
    QVERIFY(!panel.hasFifthDigit);
    QVERIFY(!panel.hold && !panel.max && !panel.min);
}

void TestPanelLcd::displaysAreSplitForThePanel_data()
{
    QTest::addColumn<LcdDisplay>("display");
    QTest::addColumn<MeterDisplay>("right");
    QTest::addColumn<char>("fifth");
    QTest::addColumn<bool>("pointAfterFifth");
    QTest::addColumn<bool>("minusBeforeFifth");
    QTest::addColumn<QString>("marks");

    QTest::newRow("4.0000 V: the point after the fifth digit")
        << lcd("40000", 1).with(Annunciator::Volt) << segments("0000", 0).with(Annunciator::Volt)
        << '4' << true << false << "";
    QTest::newRow("-12.345: the minus left of the fifth digit")
        << lcd("12345", 2, true) << segments("2345", 1) << '1' << false << true << "";
    QTest::newRow("399.99 with HOLD and MAX")
        << lcd("39999", 3).with(Annunciator::Hold).with(Annunciator::Max).with(Annunciator::DC)
        << segments("9999", 2).with(Annunciator::DC) << '3' << false << false << "HOLD MAX";
    QTest::newRow("point after the last digit has no place")
        << lcd("12345", 5).with(Annunciator::Min) << segments("2345", 0) << '1' << false << false
        << "MIN";
    QTest::newRow("overload on five digits")
        << lcd("  0L ", 3) << segments(" 0L ", 2) << ' ' << false << false << "";
    LcdDisplay four;
    four.digits = {'-', '1', '2', '3', ' '};
    four.digitCount = 4;
    four.decimalPoint = 2;
    four.minus = true;
    four.with(Annunciator::Hold);
    QTest::newRow("four digits keep their own minus; HOLD beside")
        << four << segments("-123", 2, true) << char(0) << false << false << "HOLD";
}

void TestPanelLcd::displaysAreSplitForThePanel()
{
    QFETCH(LcdDisplay, display);
    QFETCH(MeterDisplay, right);
    QFETCH(char, fifth);
    QFETCH(bool, pointAfterFifth);
    QFETCH(bool, minusBeforeFifth);
    QFETCH(QString, marks);

    const PanelLcd panel = panelLcdFor(display);
    QCOMPARE(panel.segments, encodeDisplay(right));
    QCOMPARE(panel.hasFifthDigit, fifth != 0);
    if (fifth != 0)
        QCOMPARE(panel.fifthSegments, digitSegmentsOf(fifth));
    QCOMPARE(panel.pointAfterFifth, pointAfterFifth);
    QCOMPARE(panel.minusBeforeFifth, minusBeforeFifth);
    QStringList lit;
    if (panel.hold)
        lit << "HOLD";
    if (panel.max)
        lit << "MAX";
    if (panel.min)
        lit << "MIN";
    QCOMPARE(lit.join(' '), marks);
}

void TestPanelLcd::digitSegments_data()
{
    QTest::addColumn<char>("c");
    QTest::addColumn<QString>("lit"); // segment letters a..g
    QTest::newRow("1") << '1' << "bc";
    QTest::newRow("4") << '4' << "bcfg";
    QTest::newRow("8") << '8' << "abcdefg";
    QTest::newRow("L") << 'L' << "def";
    QTest::newRow("minus") << '-' << "g";
    QTest::newRow("blank") << ' ' << "";
}

void TestPanelLcd::digitSegments()
{
    QFETCH(char, c);
    QFETCH(QString, lit);
    QString seen;
    for (int bit = 0; bit < 7; ++bit) {
        if (digitSegmentsOf(c) & (1u << bit))
            seen += QChar('a' + bit);
    }
    QCOMPARE(seen, lit);
}

QTEST_GUILESS_MAIN(TestPanelLcd)
#include "tst_panel_lcd.moc"
