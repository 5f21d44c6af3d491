// The analogue dial's range choice and needle end points.

#include "core/dial_geometry.h"

#include <QtTest>

// Checks how a mode and a value choose a dial range, and where the needle then ends. Each data row
// holds both inputs, the expected range index, its scale picture and the end point; the test
// follows the same chain, choosing the range, looking it up in DialScaleTable and handing it to
// needleEnd. A separate test walks the table itself. End points run from (6, 204) at full left
// through (205, 6) upright to (404, 204) at full right.
class TestDialGeometry : public QObject {
    Q_OBJECT

private slots:
    void rangeAndNeedle_data();
    void rangeAndNeedle();
    void everyRangeHasAScale();
};

void TestDialGeometry::rangeAndNeedle_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QPoint>("end");

    // 1.234 / 4 and 12.34 / 40 are both 0.3085 of full scale, so this row and the next share an
    // end point on different pictures.
    QTest::newRow("DCV 1.234 on 0-4") << 1 << 1.234 << 1 << 167 << QPoint(297, 28);
    QTest::newRow("DCV 12.34 on 0-40") << 1 << 12.34 << 2 << 170 << QPoint(297, 28);
    QTest::newRow("DCV 230 on 0-400") << 1 << 230.0 << 3 << 173 << QPoint(361, 81);
    QTest::newRow("DCV 600 on 0-1000") << 1 << 600.0 << 4 << 175 << QPoint(365, 88);
    QTest::newRow("DCV -12.34 swings left") << 1 << -12.34 << 2 << 170 << QPoint(112, 28);
    QTest::newRow("DCV exactly 4 stays on 0-4, full right")
        << 1 << 4.0 << 1 << 167 << QPoint(404, 204);
    QTest::newRow("DCV -4 stays on 0-4, full left") << 1 << -4.0 << 1 << 167 << QPoint(6, 204);
    QTest::newRow("DCV 4.001 moves to 0-40") << 1 << 4.001 << 2 << 170 << QPoint(236, 8);
    QTest::newRow("DCA uA 2500 on 0-4000") << 7 << 2500.0 << 15 << 176 << QPoint(370, 94);
    QTest::newRow("DUTY 50 on 0-100") << 19 << 50.0 << 42 << 172 << QPoint(345, 64);
    // A negative kilohm value is not ranged by its magnitude, as DCV -12.34 is above: it falls to
    // the first range and rests at the left stop.
    QTest::newRow("OHM kilo -5 takes the first range, clamped")
        << 12 << -5.0 << 24 << 167 << QPoint(6, 204);
    QTest::newRow("OHM kilo 41 takes the last range") << 12 << 41.0 << 26 << 173 << QPoint(236, 8);
    QTest::newRow("DCV overload clamps right") << 1 << 999999.0 << 4 << 175 << QPoint(404, 204);
    QTest::newRow("DCV negative overload clamps left")
        << 1 << -999999.0 << 4 << 175 << QPoint(6, 204);
    QTest::newRow("no mode: upright whatever the value") << 0 << 3.0 << 0 << 167 << QPoint(205, 6);
    QTest::newRow("unknown mode 24: upright") << 24 << 3.0 << 0 << 167 << QPoint(205, 6);
    QTest::newRow("CAP nF 6 on 0-6, full right") << 14 << 6.0 << 29 << 168 << QPoint(404, 204);
    QTest::newRow("ACA A 10 on 0-10") << 8 << 10.0 << 16 << 169 << QPoint(404, 204);
    QTest::newRow("TMP F 500 on 0-1000") << 23 << 500.0 << 50 << 175 << QPoint(345, 64);
}

void TestDialGeometry::rangeAndNeedle()
{
    QFETCH(int, mode);
    QFETCH(double, value);
    QFETCH(int, range);
    QFETCH(int, picture);
    QFETCH(QPoint, end);
    const std::uint16_t chosen = chooseDialRange(value, ModeIndex(mode));
    // QCOMPARE leaves the function when it fails, so the table below is indexed only with the
    // range the row expects.
    QCOMPARE(int(chosen), range);
    QCOMPARE(DialScaleTable[chosen].scalePicture, picture);
    QCOMPARE(needleEnd(chosen, value), end);
}

void TestDialGeometry::everyRangeHasAScale()
{
    // A missing table entry would be zero-filled: no picture, no deflection.
    const QList<int> pictures{167, 168, 169, 170, 171, 172, 173, 174, 175, 176};
    for (int r = 0; r < DialRangeCount; ++r) {
        const DialScale& s = DialScaleTable[std::size_t(r)];
        QVERIFY2(pictures.contains(s.scalePicture), qPrintable(QString::number(r)));
        QVERIFY(s.needleScale == 4 || s.needleScale == 6 || s.needleScale == 10);
        QVERIFY(s.rangeTop >= 1);
    }
    // The loop cannot notice valid entries in the wrong places, so two are pinned to the ranges
    // the TMP F and DUTY rows expect.
    QCOMPARE(DialScaleTable[50].scalePicture, 175);
    QCOMPARE(DialScaleTable[42].needleScale, 10);
}

QTEST_GUILESS_MAIN(TestDialGeometry)
#include "tst_dial_geometry.moc"
