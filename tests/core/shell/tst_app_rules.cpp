// The shell's and the recording's rules as pure functions: window size, clock and
// time texts, port discovery, MAX/MIN runs, the sampling interval.

#include "core/record/local_time.h"
#include "core/record/max_min.h"
#include "core/record/sampling_interval.h"
#include "core/shell/app_rules.h"
#include "decimal_comma.h"

#include <QtTest>

// Checks small rule functions against tables: a _data method lists named rows, and the method of
// the same name runs once per row, fetches the columns and compares the result. The checks for a
// cleared run and for the mode start need no table. In the MAX/MIN test the state matters: each
// row feeds its samples in order through one run, and the comparison looks at what stands after
// the last. initTestCase runs before the others, and if it fails they are not run.
class TestAppRules : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void windowSize_data();
    void windowSize();
    void clockText_data();
    void clockText();
    void timeOfDay_data();
    void timeOfDay();
    void portDiscovery_data();
    void portDiscovery();
    void devicePath_data();
    void devicePath();
    void portPaneText_data();
    void portPaneText();
    void maxMinRuns_data();
    void maxMinRuns();
    void newRunClearsTheBoxes();
    void modeStartStaysAValidIndex();
    void samplingInterval_data();
    void samplingInterval();
};

void TestAppRules::windowSize_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<QSize>("size");
    // The step lies between 800 and 801, so these two rows catch a < written for a <=. The height
    // is 580 on both sides.
    QTest::newRow("800 is narrow") << 800 << QSize(800, 580);
    QTest::newRow("801 is wide") << 801 << QSize(930, 580);
    QTest::newRow("640") << 640 << QSize(800, 580);
    QTest::newRow("1920") << 1920 << QSize(930, 580);
}

void TestAppRules::windowSize()
{
    QFETCH(int, screenWidth);
    QFETCH(QSize, size);
    QCOMPARE(mainWindowSize(screenWidth), size);
}

// Goes through fromDateTime instead of setting the fields, so timeOfDay also covers that
// conversion. The parts must form a real date and time, since QDate and QTime become invalid when
// a part is out of range.
static LocalTime timeOf(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return LocalTime::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

void TestAppRules::clockText_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning, padded")
        << QDateTime(QDate(2014, 3, 5), QTime(9, 7, 3)) << "2014-03-05 09:07:03";
    QTest::newRow("midnight, New Year")
        << QDateTime(QDate(2014, 1, 1), QTime(0, 0, 0)) << "2014-01-01 00:00:00";
    QTest::newRow("last second of the year")
        << QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59)) << "2014-12-31 23:59:59";
}

void TestAppRules::clockText()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(formatClock(LocalTime::fromDateTime(when)), text);
}

void TestAppRules::timeOfDay_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // Milliseconds are padded to three digits: 45 must read 045, because a bare 45 after the colon
    // could be taken for 450.
    QTest::newRow("two-digit milliseconds") << 9 << 5 << 7 << 45 << "09:05:07:045";
    QTest::newRow("one-digit milliseconds") << 9 << 5 << 3 << 7 << "09:05:03:007";
    QTest::newRow("afternoon, no milliseconds") << 14 << 30 << 0 << 0 << "14:30:00:000";
    QTest::newRow("last millisecond of the day") << 23 << 59 << 59 << 999 << "23:59:59:999";
    QTest::newRow("midnight") << 0 << 0 << 0 << 0 << "00:00:00:000";
}

void TestAppRules::timeOfDay()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(formatTimeOfDay(timeOf(2014, 3, 5, hour, minute, second, ms)), text);
}

void TestAppRules::portDiscovery_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("no port") << QStringList() << "COM0";
    // An entry with an empty name is passed over, not chosen, so the second one wins here. COM0 is
    // the answer only when no entry has a name.
    QTest::newRow("first entry has no name") << QStringList{"", "ttyUSB0"} << "ttyUSB0";
    QTest::newRow("first usable wins") << QStringList{"ttyACM0", "ttyUSB0"} << "ttyACM0";
    QTest::newRow("only nameless entries") << QStringList{"", ""} << "COM0";
}

void TestAppRules::portDiscovery()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);
    QCOMPARE(firstUsablePort(listed), chosen);
    QCOMPARE(portStatusText(chosen), chosen + ",2400,N,8,1");
}

void TestAppRules::devicePath_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("path");
    // A plain name gets /dev/ in front, while a name with a slash anywhere in it is a path and
    // stays as it is.
    QTest::newRow("bare name is looked up under /dev") << "ttyUSB0"
                                                       << "/dev/ttyUSB0";
    QTest::newRow("no port found") << "COM0"
                                   << "/dev/COM0";
    QTest::newRow("absolute path as given") << "/dev/pts/3"
                                            << "/dev/pts/3";
    QTest::newRow("relative path from the working directory") << "./meter"
                                                              << "./meter";
    QTest::newRow("relative path without a dot") << "pty/meter"
                                                 << "pty/meter";
    QTest::newRow("path up a directory") << "../meter"
                                         << "../meter";
    // There is no slash, so the leading dot does not make this a relative path.
    QTest::newRow("dots alone are a name") << ".meter"
                                           << "/dev/.meter";
    // This name has no slash either, so the slash rule alone would turn it into a file under /dev.
    // It has to be recognised by its start.
    QTest::newRow("a HID cable's stable name as given") << "hid:10c4:ea80:0001A2"
                                                        << "hid:10c4:ea80:0001A2";
    QTest::newRow("a network server as given") << "tcp://bench-pi:4001"
                                               << "tcp://bench-pi:4001";
}

void TestAppRules::devicePath()
{
    QFETCH(QString, portName);
    QFETCH(QString, path);
    QCOMPARE(devicePathFor(portName), path);
}

void TestAppRules::portPaneText_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("text");
    QTest::newRow("a port") << "COM4"
                            << "COM4,2400,N,8,1";
    QTest::newRow("a device path") << "/dev/pts/3"
                                   << "/dev/pts/3,2400,N,8,1";
    QTest::newRow("no port found at start-up") << "COM0"
                                               << "COM0,2400,N,8,1";
    // An empty name gets words of its own, as the usual pattern would show only ",2400,N,8,1".
    // COM0 is not empty and keeps the pattern.
    QTest::newRow("the settings found no port") << ""
                                                << "NO PORT";
}

void TestAppRules::portPaneText()
{
    QFETCH(QString, portName);
    QFETCH(QString, text);
    QCOMPARE(portStatusText(portName), text);
}

// One reading as a row writes it. The mode is a plain int here and becomes a ModeIndex when
// maxMinRuns passes it on.
struct Sample {
    double value;
    int mode;
};
// Lets QVariant carry a Sample, and with it the list of them that addColumn and QFETCH move from a
// row to the test. It has to stand before the first such use.
Q_DECLARE_METATYPE(Sample)
using Samples = QList<Sample>;

void TestAppRules::maxMinRuns_data()
{
    // Each row: samples shown in order (3 decimals each); the extremes and the two
    // value boxes afterwards, and whether the last sample started a run and moved
    // MAX and MIN.
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("minValue");
    QTest::addColumn<QString>("maxBox");
    QTest::addColumn<QString>("minBox");
    QTest::addColumn<bool>("newRun");
    QTest::addColumn<bool>("maxReached");
    QTest::addColumn<bool>("minReached");

    const double OL = OverloadValue;
    // The test begins with lastMode at Mode::None, so a first sample in DcVolt already counts as a
    // change of mode and sets newRun.
    QTest::newRow("first sample starts a run at its value")
        << Samples{{1.234, Mode::DcVolt}} << 1.234 << 1.234 << "1.234V"
        << "1.234V" << true << true << true;
    // An equal value counts as reached, so both flags are true although neither extreme changes.
    QTest::newRow("equal reading refreshes both times")
        << Samples{{1.234, Mode::DcVolt}, {1.234, Mode::DcVolt}} << 1.234 << 1.234 << "1.234V"
        << "1.234V" << false << true << true;
    QTest::newRow("higher reading moves MAX only")
        << Samples{{1.0, Mode::DcVolt}, {2.0, Mode::DcVolt}} << 2.0 << 1.0 << "2.000V"
        << "1.000V" << false << true << false;
    QTest::newRow("lower reading moves MIN only")
        << Samples{{1.0, Mode::DcVolt}, {-2.0, Mode::DcVolt}} << 1.0 << -2.0 << "1.000V"
        << "-2.000V" << false << false << true;
    QTest::newRow("change of mode restarts both")
        << Samples{{1.0, Mode::DcVolt}, {5.0, Mode::DcVolt}, {12.34, Mode::AcMillivolt}} << 12.34
        << 12.34 << "12.340mV"
        << "12.340mV" << true << true << true;
    // The overload is what changes the mode and drops the 1.234 volts. The 4.7 is then the first
    // measured value and sets both extremes, but newRun is false because the run began one sample
    // earlier.
    QTest::newRow("volts, an open circuit in kilohms, then 4.7 kilohms: no volts left")
        << Samples{{1.234, Mode::DcVolt}, {OL, Mode::Kiloohm}, {4.7, Mode::Kiloohm}} << 4.7 << 4.7
        << "4.700K\u03A9"
        << "4.700K\u03A9" << false << true << true;
    // An overload starts a run without counting as a measured value: the boxes show it, while both
    // extremes stay at 0.0 and neither is reached.
    QTest::newRow("overload first in a new mode: the boxes say 0L, the extremes stay empty")
        << Samples{{1.0, Mode::DcVolt}, {OL, Mode::Ohm}} << 0.0 << 0.0 << "0L"
        << "0L" << true << false << false;
    QTest::newRow("a run of negative overloads only")
        << Samples{{-OL, Mode::Megohm}, {-OL, Mode::Megohm}} << 0.0 << 0.0 << "-0L"
        << "-0L" << false << false << false;
    // The 0.0 left by the overload is not a reading. If it were compared as one, MIN would stay at
    // 0.0 instead of moving to 100.4.
    QTest::newRow("after an overload start, the first reading sets both")
        << Samples{{OL, Mode::Ohm}, {100.4, Mode::Ohm}} << 100.4 << 100.4 << "100.400\u03A9"
        << "100.400\u03A9" << false << true << true;
    // Once the run has a measured value, an overload no longer touches the boxes, in contrast to
    // the rows above where it came first.
    QTest::newRow("overload within a measured run changes nothing")
        << Samples{{3.0, Mode::DcVolt}, {OL, Mode::DcVolt}} << 3.0 << 3.0 << "3.000V"
        << "3.000V" << false << false << false;
    // The mode equals the starting lastMode, so no new run is reported. The value still sets both
    // extremes, as nothing has been measured yet, and the boxes show no unit.
    QTest::newRow("mode 0 is a mode like any other")
        << Samples{{0.5, Mode::None}} << 0.5 << 0.5 << "0.500"
        << "0.500" << false << true << true;
}

void TestAppRules::maxMinRuns()
{
    QFETCH(Samples, samples);
    QFETCH(double, maxValue);
    QFETCH(double, minValue);
    QFETCH(QString, maxBox);
    QFETCH(QString, minBox);
    QFETCH(bool, newRun);
    QFETCH(bool, maxReached);
    QFETCH(bool, minReached);

    // The run and lastMode carry over from one sample to the next, while update is replaced each
    // time, so its flags speak of the last sample alone.
    MaxMinRun run;
    ModeIndex lastMode = Mode::None;
    MaxMinUpdate update;
    int shown = 0;
    for (const Sample& s : samples) {
        // Gives each sample a time of its own by counting the milliseconds: the third one gets
        // 10:00:00:002.
        const QString time = QStringLiteral("10:00:00:%1").arg(shown++, 3, 10, QLatin1Char('0'));
        update = applyMaxMin({s.value, 3, ModeIndex(s.mode)}, time, lastMode, run);
    }
    QCOMPARE(run.maxValue, maxValue);
    QCOMPARE(run.minValue, minValue);
    QCOMPARE(run.boxes.maxValue, maxBox);
    QCOMPARE(run.boxes.minValue, minBox);
    // Every box shown was set by the last sample that changed it, at its time.
    QVERIFY(!run.boxes.maxTime.isEmpty());
    QCOMPARE(update.newRun, newRun);
    QCOMPARE(update.maxReached, maxReached);
    QCOMPARE(update.minReached, minReached);
    // applyMaxMin has to leave the mode of the sample just shown in lastMode, even for an
    // overload, or the next sample would start a run again.
    QCOMPARE(int(lastMode), samples.back().mode);
}

void TestAppRules::newRunClearsTheBoxes()
{
    MaxMinRun run;
    ModeIndex lastMode = Mode::None;
    // The second member is the number of decimals: with 1 the box reads 2.5V, where the rows
    // above, with 3, would give 2.500V.
    applyMaxMin({2.5, 1, Mode::DcVolt}, QStringLiteral("10:00:00:000"), lastMode, run);
    QCOMPARE(run.boxes.maxValue, QStringLiteral("2.5V"));
    startNewRun(run); // Reset
    // The extra parentheses are needed because the macro would take the commas between the braces
    // as separators of its own arguments.
    QCOMPARE(run.boxes, (MaxMinBoxes{QString(), QString(), QString(), QString()}));
    QCOMPARE(run.maxValue, 0.0);
    // Clearing measured matters as much as the zeros: it is what tells an empty run from one that
    // measured 0.0.
    QVERIFY(!run.measured);
}

void TestAppRules::modeStartStaysAValidIndex()
{
    // The mode start is the index of the newest sample, one less than the count: 30000 samples
    // give 29999. A count of 0 must not give -1.
    QCOMPARE(modeStartFor(1), 0);
    QCOMPARE(modeStartFor(30000), 29999);
    // A sample taken before Reset and shown after it: the store holds nothing yet.
    QCOMPARE(modeStartFor(0), 0);
}

void TestAppRules::samplingInterval_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ms");
    QTest::newRow("120 a minute") << 120 << 500;
    QTest::newRow("1 a minute") << 1 << 60000;
    // 60000 / 7 is 8571.43, and the fraction is dropped.
    QTest::newRow("7 a minute, truncated") << 7 << 8571;
    // A rate of 0 gives the same minute as a rate of 1.
    QTest::newRow("0 never divides by zero") << 0 << 60000;
}

void TestAppRules::samplingInterval()
{
    QFETCH(int, rate);
    QFETCH(int, ms);
    QCOMPARE(samplingIntervalMs(rate), ms);
}

QTEST_GUILESS_MAIN(TestAppRules)
#include "tst_app_rules.moc"
