// Start and Stop, over and over, while the meter streams: every Stop is prompt,
// and no descriptor or thread is left behind.

#include "app_test_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <random>

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

int threads()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::NoDotAndDotDot | QDir::Dirs)
                   .size());
}

} // namespace

class TestStartStopSoak : public QObject {
    Q_OBJECT

private slots:
    void manyStartStopCycles();
};

void TestStartStopSoak::manyStartStopCycles()
{
    AppRig rig;
    QVERIFY(rig.meterOpened);
    FrontPanel* panel = rig.panel();
    rig.meter.start(steadySource(frameFor(3.3, 1, {Annunciator::Volt})));

    // One full cycle first: the toolkit opens what it needs for its first paints once.
    panel->onStart();
    QTest::qWait(1200);
    panel->onStop();
    QCoreApplication::processEvents();
    const int descriptorsBefore = openDescriptors();
    const int threadsBefore = threads();

    std::mt19937 rng(42);
    qint64 slowest = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        panel->onStart();
        if (!rig.messages.messages.empty())
            QFAIL(qPrintable(rig.messages.messages.front().text));
        // Stop at varied moments: hunting, mid-frame, during the sampling sleep.
        QTest::qWait(int(rng() % 60));
        QElapsedTimer t;
        t.start();
        panel->onStop();
        slowest = std::max(slowest, t.elapsed());
        QVERIFY2(t.elapsed() < 200,
                 qPrintable(QStringLiteral("cycle %1: %2 ms").arg(cycle).arg(t.elapsed())));
        QVERIFY(!panel->connection().threadsRunning());
    }
    QCoreApplication::processEvents();
    QCOMPARE(openDescriptors(), descriptorsBefore);
    QCOMPARE(threads(), threadsBefore);
    qInfo("slowest Stop: %lld ms", slowest);
}

QTEST_MAIN(TestStartStopSoak)
#include "tst_start_stop_soak.moc"
