// Value-axis ticks: 1, 2, 5 steps that keep labels apart, with the SI prefix that
// suits the values, in the recording's unit.

#include "core/analysis/value_ticks.h"
#include "decimal_comma.h"

#include <QtTest>

class TestValueTicks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void ticks_data();
    void ticks();
    void unitSplit_data();
    void unitSplit();
};

void TestValueTicks::ticks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("a discharging cell, volts")
        << 3.4 << 4.5 << 300.0 << "V"
        << QStringList{"3.4 V", "3.6 V", "3.8 V", "4.0 V", "4.2 V", "4.4 V"};
    QTest::newRow("millivolts of a volts recording")
        << 0.0 << 0.01 << 100.0 << "V" << QStringList{"0 mV", "5 mV", "10 mV"};
    QTest::newRow("a millivolt recording shown in volts")
        << 0.0 << 1500.0 << 100.0 << "mV" << QStringList{"0.0 V", "0.5 V", "1.0 V", "1.5 V"};
    QTest::newRow("kilohms into megohms")
        << 0.0 << 2000.0 << 200.0 << "K\u03A9"
        << QStringList{"0.0 M\u03A9", "0.5 M\u03A9", "1.0 M\u03A9", "1.5 M\u03A9", "2.0 M\u03A9"};
    QTest::newRow("microamperes") << 0.0 << 50.0 << 100.0 << "uA"
                                  << QStringList{"0 \u00B5A", "20 \u00B5A", "40 \u00B5A"};
    QTest::newRow("kilohertz stays kilo")
        << 10.0 << 12.0 << 100.0 << "KHz" << QStringList{"10 kHz", "11 kHz", "12 kHz"};
    QTest::newRow("about zero, no minus zero")
        << -1.0 << 1.0 << 100.0 << "V" << QStringList{"-1 V", "0 V", "1 V"};
    QTest::newRow("degrees take no prefix")
        << 20.0 << 25.0 << 100.0 << "\u2103" << QStringList{"20 \u2103", "22 \u2103", "24 \u2103"};
    QTest::newRow("no unit") << 0.0 << 10.0 << 60.0 << "" << QStringList{"0", "5", "10"};
    QTest::newRow("empty range") << 1.0 << 1.0 << 100.0 << "V" << QStringList{};
}

void TestValueTicks::ticks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, height);
    QFETCH(QString, unit);
    QFETCH(QStringList, labels);

    QStringList got;
    for (const ValueTick& tick : valueTicks(low, high, height, unit)) {
        QVERIFY(tick.value >= low - 1e-9 && tick.value <= high + 1e-9);
        got << tick.label;
    }
    QCOMPARE(got, labels);
}

void TestValueTicks::unitSplit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("base");

    QTest::newRow("volts") << "V" << 0 << "V";
    QTest::newRow("millivolts") << "mV" << -3 << "V";
    QTest::newRow("meter's kilohm") << "K\u03A9" << 3 << "\u03A9";
    QTest::newRow("megahertz") << "MHz" << 6 << "Hz";
    QTest::newRow("nanofarads") << "nF" << -9 << "F";
    QTest::newRow("duty is no prefixed unit") << "DUTY" << 0 << "DUTY";
    QTest::newRow("m alone") << "m" << 0 << "m";
}

void TestValueTicks::unitSplit()
{
    QFETCH(QString, unit);
    QFETCH(int, power);
    QFETCH(QString, base);
    const UnitScale scale = splitUnit(unit);
    QCOMPARE(scale.power, power);
    QCOMPARE(scale.base, base);
}

QTEST_GUILESS_MAIN(TestValueTicks)
#include "tst_value_ticks.moc"
