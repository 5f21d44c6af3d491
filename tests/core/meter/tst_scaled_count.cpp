// The one count-to-value scaling every family uses: the value is the double the
// meter's text reads as, so no family shows 0.06999999999999999 for 0.07.

#include "core/meter/scaled_count.h"

#include <QtTest>

class TestScaledCount : public QObject {
    Q_OBJECT

private slots:
    void countValues_data();
    void countValues();
    void scaling_data();
    void scaling();
};

void TestScaledCount::countValues_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("text"); // as the display shows it
    QTest::newRow("7 at 2 decimals") << qint64(7) << 2 << QByteArray("0.07");
    QTest::newRow("whole") << qint64(1234) << 0 << QByteArray("1234");
    QTest::newRow("one decimal") << qint64(3) << 1 << QByteArray("0.3");
    QTest::newRow("three decimals") << qint64(1) << 3 << QByteArray("0.001");
    QTest::newRow("four decimals") << qint64(12345) << 4 << QByteArray("1.2345");
    QTest::newRow("six digits, three decimals") << qint64(399999) << 3 << QByteArray("399.999");
    QTest::newRow("negative") << qint64(-29) << 2 << QByteArray("-0.29");
    QTest::newRow("zero") << qint64(0) << 3 << QByteArray("0");
}

void TestScaledCount::countValues()
{
    QFETCH(qint64, count);
    QFETCH(int, decimals);
    QFETCH(QByteArray, text);
    // Exactly: QCOMPARE's fuzz would take 0.06999999999999999 for 0.07.
    const double value = countValue(count, decimals);
    QVERIFY2(value == text.toDouble(), qPrintable(QString::number(value, 'g', 17)));
}

void TestScaledCount::scaling_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("power");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("milli") << 12.34 << -3 << QByteArray("0.01234");
    QTest::newRow("nano") << 470.0 << -9 << QByteArray("0.00000047");
    QTest::newRow("kilo") << 1.234 << 3 << QByteArray("1234");
    QTest::newRow("mega") << 1.2345 << 6 << QByteArray("1234500");
    QTest::newRow("none") << 0.07 << 0 << QByteArray("0.07");
    QTest::newRow("infinity stays") << qInf() << -3 << QByteArray("inf");
}

void TestScaledCount::scaling()
{
    QFETCH(double, value);
    QFETCH(int, power);
    QFETCH(QByteArray, text);
    const double expected = text == "inf" ? qInf() : text.toDouble();
    const double scaled = scaledByPowerOfTen(value, power);
    QVERIFY2(scaled == expected, qPrintable(QString::number(scaled, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestScaledCount)
#include "tst_scaled_count.moc"
