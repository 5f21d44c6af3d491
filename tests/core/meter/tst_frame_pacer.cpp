// When the reader reads a frame without waking for its first byte: the period
// learnt from first bytes, paced runs, and what hands back to first bytes.

#include "core/meter/frame_pacer.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestFramePacer : public QObject {
    Q_OBJECT

private slots:
    void nextRead_data();
    void nextRead();
};

void TestFramePacer::nextRead_data()
{
    // Events: "f<ms>" a first byte seen at that time, then its frame read whole;
    // "p" a paced frame read whole; "x" anything else. Expected: the next read in
    // ms after the start, or -1 for none (wait for a first byte).
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("expected");
    const QString run = QStringLiteral(" p").repeated(FramePacer::PacedRun);
    QTest::newRow("one first byte is no pace") << "f0" << -1;
    QTest::newRow("two first bytes give the period") << "f0 f250" << 250 + 250 + 70;
    QTest::newRow("paced frames follow it") << "f0 f250 p p" << 250 + 3 * 250 + 70;
    QTest::newRow("a run ends with a first byte") << "f0 f250" + run << -1;
    QTest::newRow("whose time refines the period")
        << "f0 f250" + run + " f4517" << 4517 + 251 + 70; // 17 frames of 251 ms
    QTest::newRow("a pace faster than two frame times is not followed") << "f0 f130" << -1;
    QTest::newRow("nor one slower than a silence") << "f0 f3500" << -1;
    QTest::newRow("a lost phase waits for a first byte") << "f0 f250 p x" << -1;
    QTest::newRow("whose frame resumes the pace learnt") << "f0 f250 p x f2000" << 2000 + 250 + 70;
    QTest::newRow("two in a row pace again") << "f0 f250 p x f2000 f2260" << 2260 + 260 + 70;
    QTest::newRow("a bad measure forgets the period") << "f0 f250 f4000" << -1;
}

void TestFramePacer::nextRead()
{
    QFETCH(QString, events);
    QFETCH(int, expected);
    const FramePacer::Clock::time_point start{};
    FramePacer pacer(140ms, 3000ms);
    for (const QString& event : events.split(QLatin1Char(' '))) {
        if (event.startsWith(QLatin1Char('f')))
            pacer.firstByteSeen(start + std::chrono::milliseconds(event.mid(1).toInt()));
        else if (event == QLatin1String("p"))
            pacer.pacedFrameRead();
        else
            pacer.losePhase();
    }
    const auto next = pacer.nextRead(70ms);
    QCOMPARE(next
                 ? int(std::chrono::duration_cast<std::chrono::milliseconds>(*next - start).count())
                 : -1,
             expected);
}

QTEST_APPLESS_MAIN(TestFramePacer)
#include "tst_frame_pacer.moc"
