// The table of measuring functions: the texts every list, file and box shows,
// the one bounds check, and the facts other tables are indexed by.

#include "core/meter/function_facts.h"

#include <QSet>
#include <QtTest>

class TestFunctionFacts : public QObject {
    Q_OBJECT

private slots:
    void labelsAndUnits_data();
    void labelsAndUnits();
    void unknownModesTakeTheFactsOfNone_data();
    void unknownModesTakeTheFactsOfNone();
    void brokerIdsAreDistinct();
    void scalesFollowOneAnother();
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

// Each function's discovery config has a topic of its own: two functions with one
// id would overwrite each other's sensor.
void TestFunctionFacts::brokerIdsAreDistinct()
{
    QSet<QString> ids;
    for (int mode = 0; isKnownMode(ModeIndex(mode)); ++mode) {
        const QString id = functionFacts(ModeIndex(mode)).brokerId;
        QVERIFY2(!id.isEmpty(), qPrintable(QString::number(mode)));
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
    }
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
        const QByteArray where = functionFacts(ModeIndex(mode)).brokerId.toLatin1();
        QVERIFY2(span.first == next, where.constData());
        QVERIFY2(span.last >= span.first, where.constData());
        next = span.last + 1;
    }
}

QTEST_GUILESS_MAIN(TestFunctionFacts)
#include "tst_function_facts.moc"
