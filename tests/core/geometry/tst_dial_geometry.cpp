// The analogue dial's range choice and needle end points.

#include "core/geometry/dial_geometry.h"
#include "core/geometry/trend_geometry.h"
#include "core/meter/function_facts.h"

#include <QtTest>

Q_DECLARE_METATYPE(PictureId)

class TestDialGeometry : public QObject {
    Q_OBJECT

private slots:
    void rangeAndNeedle_data();
    void rangeAndNeedle();
    void everyRangeHasAScale();
    void dialAndGraphShareTheFunctionsScales();
};

void TestDialGeometry::rangeAndNeedle_data()
{
    QTest::addColumn<ModeIndex>("mode");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("range");
    QTest::addColumn<PictureId>("picture");
    QTest::addColumn<QPoint>("end");

    QTest::newRow("DCV 1.234 on 0-4")
        << Mode::DcVolt << 1.234 << 1 << PictureId::Dial4 << QPoint(297, 28);
    QTest::newRow("DCV 12.34 on 0-40")
        << Mode::DcVolt << 12.34 << 2 << PictureId::Dial40 << QPoint(297, 28);
    QTest::newRow("DCV 230 on 0-400")
        << Mode::DcVolt << 230.0 << 3 << PictureId::Dial400 << QPoint(361, 81);
    QTest::newRow("DCV 600 on 0-1000")
        << Mode::DcVolt << 600.0 << 4 << PictureId::Dial1000 << QPoint(365, 88);
    QTest::newRow("DCV -12.34 swings left")
        << Mode::DcVolt << -12.34 << 2 << PictureId::Dial40 << QPoint(112, 28);
    QTest::newRow("DCV exactly 4 stays on 0-4, full right")
        << Mode::DcVolt << 4.0 << 1 << PictureId::Dial4 << QPoint(404, 204);
    QTest::newRow("DCV -4 stays on 0-4, full left")
        << Mode::DcVolt << -4.0 << 1 << PictureId::Dial4 << QPoint(6, 204);
    QTest::newRow("DCV 4.001 moves to 0-40")
        << Mode::DcVolt << 4.001 << 2 << PictureId::Dial40 << QPoint(236, 8);
    QTest::newRow("DCA uA 2500 on 0-4000")
        << Mode::DcMicroampere << 2500.0 << 15 << PictureId::Dial4000 << QPoint(370, 94);
    QTest::newRow("DUTY 50 on 0-100")
        << Mode::Duty << 50.0 << 42 << PictureId::Dial100 << QPoint(345, 64);
    QTest::newRow("OHM kilo -5 takes the first range, clamped")
        << Mode::Kiloohm << -5.0 << 24 << PictureId::Dial4 << QPoint(6, 204);
    QTest::newRow("OHM kilo 41 takes the last range")
        << Mode::Kiloohm << 41.0 << 26 << PictureId::Dial400 << QPoint(236, 8);
    QTest::newRow("DCV overload clamps right")
        << Mode::DcVolt << 999999.0 << 4 << PictureId::Dial1000 << QPoint(404, 204);
    QTest::newRow("DCV negative overload clamps left")
        << Mode::DcVolt << -999999.0 << 4 << PictureId::Dial1000 << QPoint(6, 204);
    QTest::newRow("no mode: upright whatever the value")
        << Mode::None << 3.0 << 0 << PictureId::Dial4 << QPoint(205, 6);
    QTest::newRow("unknown mode past the table: upright")
        << ModeIndex(ModeCount) << 3.0 << 0 << PictureId::Dial4 << QPoint(205, 6);
    QTest::newRow("CAP mF 6 on 0-6, full right")
        << Mode::Millifarad << 6.0 << 51 << PictureId::Dial6 << QPoint(404, 204);
    QTest::newRow("LOOP % 50 on 0-100")
        << Mode::LoopPercent << 50.0 << 56 << PictureId::Dial100 << QPoint(345, 64);
    QTest::newRow("hFE 500 on 0-1000")
        << Mode::TransistorGain << 500.0 << 57 << PictureId::Dial1000 << QPoint(345, 64);
    QTest::newRow("CAP nF 6 on 0-6, full right")
        << Mode::Nanofarad << 6.0 << 29 << PictureId::Dial6 << QPoint(404, 204);
    QTest::newRow("ACA A 10 on 0-10")
        << Mode::AcAmpere << 10.0 << 16 << PictureId::Dial10 << QPoint(404, 204);
    QTest::newRow("TMP F 500 on 0-1000")
        << Mode::Fahrenheit << 500.0 << 50 << PictureId::Dial1000 << QPoint(345, 64);
}

void TestDialGeometry::rangeAndNeedle()
{
    QFETCH(ModeIndex, mode);
    QFETCH(double, value);
    QFETCH(int, range);
    QFETCH(PictureId, picture);
    QFETCH(QPoint, end);
    const std::uint16_t chosen = chooseDialRange(value, mode);
    QCOMPARE(int(chosen), range);
    QCOMPARE(DialScaleTable[chosen].scalePicture, picture);
    QCOMPARE(needleEnd(chosen, value), end);
}

void TestDialGeometry::everyRangeHasAScale()
{
    // A missing table entry would be zero-filled: no picture, no deflection.
    using enum PictureId;
    const QList<PictureId> pictures{Dial4,   Dial6,   Dial10,  Dial40,   Dial60,
                                    Dial100, Dial400, Dial600, Dial1000, Dial4000};
    for (int r = 0; r < DialRangeCount; ++r) {
        const DialScale& s = DialScaleTable[std::size_t(r)];
        QVERIFY2(pictures.contains(s.scalePicture), qPrintable(QString::number(r)));
        QVERIFY(s.needleScale == 4 || s.needleScale == 6 || s.needleScale == 10);
        QVERIFY(s.rangeTop >= 1);
    }
    QCOMPARE(DialScaleTable[50].scalePicture, PictureId::Dial1000);
    QCOMPARE(DialScaleTable[42].needleScale, 10);
}

// A function's scales are numbers into both tables: the last function's last
// scale is the last entry of each, and a number is one full scale on both.
void TestDialGeometry::dialAndGraphShareTheFunctionsScales()
{
    QCOMPARE(int(functionFacts(ModeCount - 1).scales.last), DialRangeCount - 1);
    QCOMPARE(DialRangeCount, ScaleCount);
    for (int r = 1; r < DialRangeCount; ++r)
        QVERIFY2(DialScaleTable[std::size_t(r)].rangeTop == ScaleTable[std::size_t(r)],
                 qPrintable(QString::number(r)));
}

QTEST_GUILESS_MAIN(TestDialGeometry)
#include "tst_dial_geometry.moc"
