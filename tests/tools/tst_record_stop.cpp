// orvex-record ends promptly on SIGTERM whatever the system's resolver does with
// the broker's name: before, during and after a lookup that is slow or never
// returns. The resolver is slowed by a preloaded library (slow_resolver), so the
// recorder runs its own lookup code unchanged.

#include "record_rig.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>

using A = Annunciator;

namespace {

// A name that never resolves: the lookup ends in an error once the library lets it go.
constexpr char SlowHost[] = "slow.invalid";
// Far more than a stop may take, far less than a hang: the mend is measured
// in bench_stop, not here.
constexpr int StopBoundMs = 5000;

} // namespace

class TestRecordStop : public QObject {
    Q_OBJECT

private slots:
    void stopsWhateverTheLookupDoes_data();
    void stopsWhateverTheLookupDoes();
};

void TestRecordStop::stopsWhateverTheLookupDoes_data()
{
    QTest::addColumn<int>("lookupMs"); // -1: it never returns
    QTest::addColumn<int>("stopAtMs");
    QTest::addColumn<bool>("recordingFirst"); // the run is recording when stopped
    // While the start waits for the broker's first answer.
    QTest::newRow("during a lookup of 8 s") << 8000 << 2500 << false;
    QTest::newRow("during a lookup that never returns") << -1 << 1500 << false;
    // The first answer was an error: recording, the broker retried meanwhile.
    QTest::newRow("after a lookup of 0.5 s") << 500 << 2500 << true;
    // The start gave up waiting for an answer and records; the lookup hangs on.
    QTest::newRow("after the start gave up on a lookup that never returns") << -1 << 7000 << true;
}

void TestRecordStop::stopsWhateverTheLookupDoes()
{
    QFETCH(int, lookupMs);
    QFETCH(int, stopAtMs);
    QFETCH(bool, recordingFirst);

    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    meter.start(steadySource(frameFor(1.234, 3, {A::Volt, A::DC})));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("x.tsv"));

    Recorder recorder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOW_RESOLVER_LIBRARY));
    environment.insert(QStringLiteral("ORVEX_SLOW_RESOLVE"),
                       QStringLiteral("%1:%2").arg(QLatin1String(SlowHost)).arg(lookupMs));
    // A sanitized recorder would refuse a library loaded before its runtime.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    recorder.process.setProcessEnvironment(environment);
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--mqtt",
                    QStringLiteral("mqtt://%1:18999").arg(QLatin1String(SlowHost)), "--output",
                    output});
    QVERIFY(recorder.process.waitForStarted(10000));

    QTest::qWait(stopAtMs);
    QVERIFY2(recorder.process.state() == QProcess::Running, qPrintable(recorder.errors()));
    // Read at the stop: what the run had said by then.
    QVERIFY(!recorder.finish(0));
    QCOMPARE(recorder.errors().contains(QStringLiteral("recording ")), recordingFirst);

    QElapsedTimer clock;
    clock.start();
    recorder.signal(SIGTERM);
    QVERIFY2(recorder.finish(StopBoundMs),
             qPrintable(QStringLiteral("still running %1 ms after SIGTERM: %2")
                            .arg(clock.elapsed())
                            .arg(recorder.errors())));
    qInfo("ended %lld ms after SIGTERM", static_cast<long long>(clock.elapsed()));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(recorder.process.exitCode() == 0, qPrintable(recorder.errors()));
    if (!recordingFirst)
        QVERIFY2(recorder.errors().contains(QStringLiteral("stopped before recording began")),
                 qPrintable(recorder.errors()));
    meter.stop();
}

QTEST_GUILESS_MAIN(TestRecordStop)
#include "tst_record_stop.moc"
