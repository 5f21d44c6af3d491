// The table of measuring functions: the texts every list, file and box shows,
// the one bounds check, and the facts other tables are indexed by.

#include "core/meter/function_facts.h"

#include "core/meter/frame_decoder.h"

#include <QSet>
#include <QtTest>

#include <iterator>
#include <limits>

class TestFunctionFacts : public QObject {
    Q_OBJECT

private slots:
    void labelsAndUnits_data();
    void labelsAndUnits();
    void unknownModesTakeTheFactsOfNone_data();
    void unknownModesTakeTheFactsOfNone();
    void quantityIdsAreDistinct();
    void scalesFollowOneAnother();
    void quantitiesAndPowers_data();
    void quantitiesAndPowers();
    void unitTextSaysThePower();
    void modesOfOneQuantityDifferByTheirPowers();
    void labelsReadBack();
    void baseValues_data();
    void baseValues();
    void overloadIsInfiniteInTheBaseUnit();
};

void TestFunctionFacts::labelsAndUnits_data()
{
    // Each named mode with the label the list shows and the unit the MAX/MIN boxes
    // show. Look-alike characters would break the list and the files, so the
    // omega and the degree signs are written as code points.
    QTest::addColumn<ModeIndex>("mode");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");
    const QString ohm(QChar(0x03A9));
    const QString celsius(QChar(0x2103));
    const QString fahrenheit(QChar(0x2109));
    QTest::newRow("None") << Mode::None << "no define"
                          << "";
    QTest::newRow("DcVolt") << Mode::DcVolt << "DCV V"
                            << "V";
    QTest::newRow("DcMillivolt") << Mode::DcMillivolt << "DCV mV"
                                 << "mV";
    QTest::newRow("AcVolt") << Mode::AcVolt << "ACV V"
                            << "V";
    QTest::newRow("AcMillivolt") << Mode::AcMillivolt << "ACV mV"
                                 << "mV";
    QTest::newRow("DcAmpere") << Mode::DcAmpere << "DCA A"
                              << "A";
    QTest::newRow("DcMilliampere") << Mode::DcMilliampere << "DCA mA"
                                   << "mA";
    QTest::newRow("DcMicroampere") << Mode::DcMicroampere << "DCA uA"
                                   << "uA";
    QTest::newRow("AcAmpere") << Mode::AcAmpere << "ACA A"
                              << "A";
    QTest::newRow("AcMilliampere") << Mode::AcMilliampere << "ACA mA"
                                   << "mA";
    QTest::newRow("AcMicroampere") << Mode::AcMicroampere << "ACA uA"
                                   << "uA";
    QTest::newRow("Ohm") << Mode::Ohm << "OHM " + ohm << ohm;
    QTest::newRow("Kiloohm") << Mode::Kiloohm << "OHM K" + ohm << "K" + ohm;
    QTest::newRow("Megohm") << Mode::Megohm << "OHM M" + ohm << "M" + ohm;
    QTest::newRow("Nanofarad") << Mode::Nanofarad << "CAP nF"
                               << "nF";
    QTest::newRow("Microfarad") << Mode::Microfarad << "CAP uF"
                                << "uF";
    QTest::newRow("Hertz") << Mode::Hertz << "FRE Hz"
                           << "Hz";
    QTest::newRow("Kilohertz") << Mode::Kilohertz << "FRE KHz"
                               << "KHz";
    QTest::newRow("Megahertz") << Mode::Megahertz << "FRE MHz"
                               << "MHz";
    QTest::newRow("Duty") << Mode::Duty << "DUTY"
                          << "DUTY";
    QTest::newRow("Diode") << Mode::Diode << "DIODE"
                           << "DIODE";
    QTest::newRow("SecondOhm") << Mode::SecondOhm << ohm << ohm;
    QTest::newRow("Celsius") << Mode::Celsius << "TMP " + celsius << celsius;
    QTest::newRow("Fahrenheit") << Mode::Fahrenheit << "TMP " + fahrenheit << fahrenheit;
}

void TestFunctionFacts::labelsAndUnits()
{
    QFETCH(ModeIndex, mode);
    QFETCH(QString, label);
    QFETCH(QString, unit);
    QVERIFY(isKnownMode(mode));
    QCOMPARE(functionFacts(mode).label, label);
    QCOMPARE(functionFacts(mode).unit, unit);
}

void TestFunctionFacts::unknownModesTakeTheFactsOfNone_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("known");
    QTest::newRow("no function is a row of its own") << int(Mode::None) << true;
    QTest::newRow("the last function") << int(Mode::Fahrenheit) << true;
    QTest::newRow("first past the table") << ModeCount << false;
    QTest::newRow("the largest index") << 255 << false;
}

void TestFunctionFacts::unknownModesTakeTheFactsOfNone()
{
    QFETCH(int, mode);
    QFETCH(bool, known);
    QCOMPARE(isKnownMode(ModeIndex(mode)), known);
    const FunctionFacts& facts = functionFacts(ModeIndex(mode));
    QCOMPARE(&facts == &functionFacts(Mode::None), mode == Mode::None || !known);
    if (!known) {
        QCOMPARE(facts.label, QStringLiteral("no define"));
        QVERIFY(facts.unit.isEmpty());
    }
}

// Each quantity's discovery config has a topic of its own: two quantities with
// one id would overwrite each other's sensor.
void TestFunctionFacts::quantityIdsAreDistinct()
{
    QSet<QString> ids;
    for (int q = 0; q < QuantityCount; ++q) {
        const QString id = quantityFacts(Quantity(q)).id;
        QVERIFY2(!id.isEmpty(), qPrintable(QString::number(q)));
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
    }
    QCOMPARE(&quantityFacts(Quantity(QuantityCount)), &quantityFacts(Quantity::None));
}

// The functions take the scales 1, 2, ... in mode order, each its own run, none
// shared or skipped: the dial's and the graph's tables are numbered so. No
// function has none.
void TestFunctionFacts::scalesFollowOneAnother()
{
    const ScaleSpan none = functionFacts(Mode::None).scales;
    QCOMPARE(none.first, std::uint16_t(0));
    QCOMPARE(none.last, std::uint16_t(0));
    int next = 1;
    for (int mode = Mode::None + 1; isKnownMode(ModeIndex(mode)); ++mode) {
        const ScaleSpan span = functionFacts(ModeIndex(mode)).scales;
        const QByteArray where = functionFacts(ModeIndex(mode)).label.toUtf8();
        QVERIFY2(span.first == next, where.constData());
        QVERIFY2(span.last >= span.first, where.constData());
        next = span.last + 1;
    }
}

void TestFunctionFacts::quantitiesAndPowers_data()
{
    QTest::addColumn<ModeIndex>("mode");
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("baseUnit");
    const QString ohm(QChar(0x03A9));
    using Q = Quantity;
    const struct {
        const char* name;
        ModeIndex mode;
        Quantity quantity;
        int power;
        QString baseUnit;
    } rows[] = {
        {"None", Mode::None, Q::None, 0, QString()},
        {"DcVolt", Mode::DcVolt, Q::DcVoltage, 0, "V"},
        {"DcMillivolt", Mode::DcMillivolt, Q::DcVoltage, -3, "V"},
        {"AcVolt", Mode::AcVolt, Q::AcVoltage, 0, "V"},
        {"AcMillivolt", Mode::AcMillivolt, Q::AcVoltage, -3, "V"},
        {"DcAmpere", Mode::DcAmpere, Q::DcCurrent, 0, "A"},
        {"DcMilliampere", Mode::DcMilliampere, Q::DcCurrent, -3, "A"},
        {"DcMicroampere", Mode::DcMicroampere, Q::DcCurrent, -6, "A"},
        {"AcAmpere", Mode::AcAmpere, Q::AcCurrent, 0, "A"},
        {"AcMilliampere", Mode::AcMilliampere, Q::AcCurrent, -3, "A"},
        {"AcMicroampere", Mode::AcMicroampere, Q::AcCurrent, -6, "A"},
        {"Ohm", Mode::Ohm, Q::Resistance, 0, ohm},
        {"Kiloohm", Mode::Kiloohm, Q::Resistance, 3, ohm},
        {"Megohm", Mode::Megohm, Q::Resistance, 6, ohm},
        {"Nanofarad", Mode::Nanofarad, Q::Capacitance, -9, "F"},
        {"Microfarad", Mode::Microfarad, Q::Capacitance, -6, "F"},
        {"Millifarad", Mode::Millifarad, Q::Capacitance, -3, "F"},
        {"Hertz", Mode::Hertz, Q::Frequency, 0, "Hz"},
        {"Kilohertz", Mode::Kilohertz, Q::Frequency, 3, "Hz"},
        {"Megahertz", Mode::Megahertz, Q::Frequency, 6, "Hz"},
        {"Duty", Mode::Duty, Q::Duty, 0, "%"},
        {"Diode", Mode::Diode, Q::Diode, 0, "V"},
        {"SecondOhm", Mode::SecondOhm, Q::Continuity, 0, ohm},
        {"Celsius", Mode::Celsius, Q::TemperatureCelsius, 0, QString(QChar(0x2103))},
        {"Fahrenheit", Mode::Fahrenheit, Q::TemperatureFahrenheit, 0, QString(QChar(0x2109))},
        {"Watt", Mode::Watt, Q::Power, 0, "W"},
        {"LoopPercent", Mode::LoopPercent, Q::LoopPercent, 0, "%"},
        {"TransistorGain", Mode::TransistorGain, Q::TransistorGain, 0, "hFE"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.mode << r.quantity << r.power << r.baseUnit;
    QCOMPARE(int(std::size(rows)), ModeCount); // every mode has its row here
}

void TestFunctionFacts::quantitiesAndPowers()
{
    QFETCH(ModeIndex, mode);
    QFETCH(Quantity, quantity);
    QFETCH(int, power);
    QFETCH(QString, baseUnit);
    const FunctionFacts& facts = functionFacts(mode);
    QCOMPARE(facts.quantity, quantity);
    QCOMPARE(int(facts.power), power);
    QCOMPARE(quantityFacts(facts.quantity).unit, baseUnit);
    // Every function but none measures something.
    QCOMPARE(facts.quantity == Quantity::None, mode == Mode::None);
}

// A prefixed unit is its prefix and the base unit, and the prefix is the power the
// table gives: "mV" is -3 of "V", "K\u03A9" 3 of "\u03A9". The meter's own texts
// that name no unit (DUTY, DIODE) stand for the base unit itself.
void TestFunctionFacts::unitTextSaysThePower()
{
    const QHash<QChar, int> prefixes = {{u'n', -9}, {u'u', -6}, {u'm', -3}, {u'K', 3}, {u'M', 6}};
    for (int mode = Mode::None + 1; isKnownMode(ModeIndex(mode)); ++mode) {
        const FunctionFacts& facts = functionFacts(ModeIndex(mode));
        const QString base = quantityFacts(facts.quantity).unit;
        const QByteArray where = facts.label.toUtf8();
        if (facts.power == 0) {
            QVERIFY2(facts.unit == base || facts.unit == QLatin1String("DUTY") ||
                         facts.unit == QLatin1String("DIODE"),
                     where.constData());
            continue;
        }
        QVERIFY2(facts.unit.mid(1) == base, where.constData());
        QVERIFY2(prefixes.value(facts.unit.front(), 0) == facts.power, where.constData());
    }
}

// Two modes of one quantity have one base unit and differ only by their powers:
// an autorange between them keeps the quantity.
void TestFunctionFacts::modesOfOneQuantityDifferByTheirPowers()
{
    for (int a = Mode::None + 1; isKnownMode(ModeIndex(a)); ++a) {
        for (int b = a + 1; isKnownMode(ModeIndex(b)); ++b) {
            const FunctionFacts& fa = functionFacts(ModeIndex(a));
            const FunctionFacts& fb = functionFacts(ModeIndex(b));
            if (fa.quantity != fb.quantity)
                continue;
            const QByteArray pair = (fa.label + QStringLiteral(" / ") + fb.label).toUtf8();
            QVERIFY2(fa.power != fb.power, pair.constData());
            QVERIFY2(fa.unit.mid(fa.power ? 1 : 0) == fb.unit.mid(fb.power ? 1 : 0),
                     pair.constData());
        }
    }
}

// A recording names its function by label: each label reads back as its mode.
void TestFunctionFacts::labelsReadBack()
{
    for (int mode = 0; isKnownMode(ModeIndex(mode)); ++mode)
        QCOMPARE(modeForLabel(functionFacts(ModeIndex(mode)).label),
                 std::optional(ModeIndex(mode)));
    QCOMPARE(modeForLabel(u"DCV kV"), std::nullopt);
    QCOMPARE(modeForLabel(u""), std::nullopt);
}

void TestFunctionFacts::baseValues_data()
{
    // The value shown, its mode, and the base value as a decimal text: the double
    // the text reads as is the one expected, not one an ulp beside it.
    QTest::addColumn<double>("shown");
    QTest::addColumn<ModeIndex>("mode");
    QTest::addColumn<QByteArray>("base");
    QTest::newRow("volts stay") << 1.5 << Mode::DcVolt << QByteArray("1.5");
    QTest::newRow("millivolts") << 12.34 << Mode::DcMillivolt << QByteArray("0.01234");
    QTest::newRow("negative millivolts") << -3.3 << Mode::AcMillivolt << QByteArray("-0.0033");
    QTest::newRow("microamperes") << 47.1 << Mode::DcMicroampere << QByteArray("0.0000471");
    QTest::newRow("kiloohms") << 1.234 << Mode::Kiloohm << QByteArray("1234");
    QTest::newRow("megohms") << 1.2345 << Mode::Megohm << QByteArray("1234500");
    QTest::newRow("nanofarads") << 470.0 << Mode::Nanofarad << QByteArray("4.7e-7");
    QTest::newRow("kilohertz") << 0.999 << Mode::Kilohertz << QByteArray("999");
    QTest::newRow("celsius as it is") << -12.5 << Mode::Celsius << QByteArray("-12.5");
}

void TestFunctionFacts::baseValues()
{
    QFETCH(double, shown);
    QFETCH(ModeIndex, mode);
    QFETCH(QByteArray, base);
    const double expected = base.toDouble();
    // Exactly, not within QCOMPARE's fuzz.
    QVERIFY(readingBaseValue(MeterReading{shown, 0, mode}) == expected);
    QVERIFY(baseValue(shown, functionFacts(mode).power) == expected);
    // And back, as the analysis window shows a reading in its own unit.
    QVERIFY(valueInPower(expected, functionFacts(mode).power) == shown);
}

void TestFunctionFacts::overloadIsInfiniteInTheBaseUnit()
{
    QCOMPARE(readingBaseValue(MeterReading{OverloadValue, 2, Mode::DcMillivolt}),
             std::numeric_limits<double>::infinity());
    QCOMPARE(readingBaseValue(MeterReading{NegativeOverloadValue, 0, Mode::Megohm}),
             -std::numeric_limits<double>::infinity());
}

QTEST_GUILESS_MAIN(TestFunctionFacts)
#include "tst_function_facts.moc"
