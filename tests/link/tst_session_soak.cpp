// Start and Stop, over and over, while the meter streams: every Stop ends both
// threads, and no descriptor or thread is left behind.

#include "core/meter/meter_display.h"
#include "link/meter_session.h"
#include "link/meter_simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <random>

using namespace Qt::StringLiterals;

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

QStringList threadNames()
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << task + u':' + QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

} // namespace

class TestSessionSoak : public QObject {
    Q_OBJECT

private slots:
    void manyStartStopCycles();
};

void TestSessionSoak::manyStartStopCycles()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame frame =
        encodeDisplay(displayForValue(3.3, 1).with(Annunciator::Volt).with(Annunciator::DC));
    meter.start([frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{{frame.begin(), frame.end()}, std::chrono::milliseconds(250)};
    });
    MeterSession session;
    QString failure;
    connect(&session, &MeterSession::startFailed, this, [&](const StartFailure& f) {
        failure = QString::number(int(f.step)) + u' ' + f.reason;
    });
    const QString port = QString::fromStdString(meter.portPath());

    // One full cycle first, so that whatever is opened once is open before counting.
    QVERIFY(session.start(port, 120));
    QTest::qWait(1200);
    session.stop();
    QCoreApplication::processEvents();
    const int descriptorsBefore = openDescriptors();
    const QStringList threadsBefore = threadNames();

    std::mt19937 rng(42);
    qint64 slowest = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        QVERIFY2(session.start(port, 120), qPrintable(failure));
        // Stop at varied moments: hunting, mid-frame, during the sampling sleep.
        QTest::qWait(int(rng() % 60));
        QElapsedTimer t;
        t.start();
        session.stop();
        slowest = std::max(slowest, t.elapsed());
        QVERIFY(!session.threadsRunning());
        QVERIFY(!session.portOpen());
    }
    // Stop wakes both threads instead of waiting out a read or a sleep: a
    // generous bound here; bench_stop prints the real figure.
    QVERIFY2(slowest < 2000, QByteArray::number(slowest));
    QCoreApplication::processEvents();
    QCOMPARE(openDescriptors(), descriptorsBefore);
    // A thread that has returned may take a moment to leave the task list.
    // Named, so that a thread left behind says whose it is.
    const bool settled =
        QTest::qWaitFor([&] { return threadNames().size() == threadsBefore.size(); }, 5000);
    QVERIFY2(settled, qPrintable(u"before: "_s + threadsBefore.join(u' ') + u" after: "_s +
                                 threadNames().join(u' ')));
    meter.stop();
}

QTEST_GUILESS_MAIN(TestSessionSoak)
#include "tst_session_soak.moc"
