// The readings a publisher has with the broker: what goes out, how far an answer
// moves the queue's front, and what a reconnect sends again. Each row is a
// script played against a real queue, with the library's message ids counted
// from 1 on each connection as the client library does.

#include "core/broker/acknowledgement_window.h"
#include "core/broker/bounded_queue.h"

#include <QStringList>
#include <QtTest>

namespace {

QString rangeText(const QString& verb, AcknowledgementWindow::Range range)
{
    if (range.empty())
        return verb + QStringLiteral(" none");
    return QStringLiteral("%1 %2-%3").arg(verb).arg(range.from).arg(range.to - 1);
}

// Plays `script` ("push 3, send, ack 2, reconnect, ..."), returning what each
// step did: "sent 0-2" (the numbers sent), "taken 0-1" (taken, not named),
// "front 3" (an answer: where the queue's front now is), "other" (an answer
// to no reading), "restart 0" (a reconnect: where sending starts again).
QString play(const QString& script, BoundedQueue<int>& queue, AcknowledgementWindow& window)
{
    QStringList trace;
    int nextId = 1;
    int pushed = 0;
    for (const QString& step : script.split(QStringLiteral(", "))) {
        const QString verb = step.section(' ', 0, 0);
        const int argument = step.section(' ', 1, 1).toInt();
        if (verb == QLatin1String("push")) {
            for (int i = 0; i < argument; ++i)
                queue.push(pushed++);
        } else if (verb == QLatin1String("send") || verb == QLatin1String("take")) {
            const auto range = window.take(queue.firstNumber(), queue.endNumber());
            if (verb == QLatin1String("send")) {
                for (std::uint64_t n = range.from; n < range.to; ++n)
                    window.sent(n, nextId++);
            }
            trace << rangeText(verb == QLatin1String("send") ? QStringLiteral("sent")
                                                             : QStringLiteral("taken"),
                               range);
        } else if (verb == QLatin1String("ack")) {
            const auto front = window.acknowledged(argument, queue.firstNumber());
            if (!front) {
                trace << QStringLiteral("other");
                continue;
            }
            while (queue.firstNumber() < *front)
                queue.popFront();
            trace << QStringLiteral("front %1").arg(queue.firstNumber());
        } else if (verb == QLatin1String("reconnect")) {
            window.restart(queue.firstNumber());
            nextId = 1;
            trace << QStringLiteral("restart %1").arg(queue.firstNumber());
        } else {
            qFatal("unknown step %s", qPrintable(step));
        }
    }
    return trace.join(QStringLiteral(", "));
}

} // namespace

class TestAcknowledgementWindow : public QObject {
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void aLimitOfNoneStillSendsOne();
    void aReadingDroppedInFlightIsStillNamedByItsMessage();
};

void TestAcknowledgementWindow::scripts_data()
{
    QTest::addColumn<int>("capacity"); // the queue's
    QTest::addColumn<int>("limit");    // the window's
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("queued");      // left in the queue at the end
    QTest::addColumn<int>("outstanding"); // in the window at the end

    QTest::newRow("readings go out in order up to the limit") << 100 << 4 << "push 6, send"
                                                              << "sent 0-3" << 6 << 4;
    QTest::newRow("a full window sends nothing more") << 100 << 4 << "push 6, send, send"
                                                      << "sent 0-3, sent none" << 6 << 4;
    QTest::newRow("nothing queued, nothing sent") << 100 << 4 << "send"
                                                  << "sent none" << 0 << 0;
    QTest::newRow("answers in order move the front and make room")
        << 100 << 4 << "push 6, send, ack 1, ack 2, send"
        << "sent 0-3, front 1, front 2, sent 4-5" << 4 << 4;
    QTest::newRow("answers out of order hold the front at the first unanswered")
        << 100 << 4 << "push 3, send, ack 3, ack 2, ack 1"
        << "sent 0-2, front 0, front 0, front 3" << 0 << 0;
    QTest::newRow("an answer out of order still makes room")
        << 100 << 2 << "push 4, send, ack 2, send"
        << "sent 0-1, front 0, sent 2-2" << 4 << 2;
    QTest::newRow("readings queued later go out behind those in flight")
        << 100 << 4 << "push 2, send, push 2, send, ack 1, ack 2, ack 3, ack 4"
        << "sent 0-1, sent 2-3, front 1, front 2, front 3, front 4" << 0 << 0;
    QTest::newRow("an answer to another message (status, discovery) is no reading's")
        << 100 << 4 << "push 2, send, ack 7"
        << "sent 0-1, other" << 2 << 2;
    QTest::newRow("a second answer to one message is not taken twice")
        << 100 << 4 << "push 2, send, ack 1, ack 1"
        << "sent 0-1, front 1, other" << 1 << 1;
    QTest::newRow("taken readings count before they are named")
        << 100 << 2 << "push 4, take, take"
        << "taken 0-1, taken none" << 4 << 2;
    QTest::newRow("a reconnect sends again all that was in flight, from the front")
        << 100 << 4 << "push 3, send, reconnect, send"
        << "sent 0-2, restart 0, sent 0-2" << 3 << 3;
    QTest::newRow("a reconnect forgets answers behind an unanswered reading")
        << 100 << 4 << "push 3, send, ack 2, ack 3, reconnect, send"
        << "sent 0-2, front 0, front 0, restart 0, sent 0-2" << 3 << 3;
    QTest::newRow("a reconnect after answers in order resends only the unanswered")
        << 100 << 4 << "push 4, send, ack 1, ack 2, reconnect, send"
        << "sent 0-3, front 1, front 2, restart 2, sent 2-3" << 2 << 2;
    QTest::newRow("an answer to the last connection's message is no reading's")
        << 100 << 4 << "push 2, send, reconnect, ack 1, ack 2"
        << "sent 0-1, restart 0, other, other" << 2 << 0;
    QTest::newRow("a reconnect with nothing in flight sends what waits")
        << 100 << 4 << "push 2, reconnect, send"
        << "restart 0, sent 0-1" << 2 << 2;
    // The queue drops its oldest while they are in flight: their answers move
    // the front no further back than the queue's own.
    QTest::newRow("a full queue drops the oldest while they are in flight")
        << 3 << 4 << "push 3, send, push 2, ack 1, ack 2, ack 3, send"
        << "sent 0-2, front 2, front 2, front 3, sent 3-4" << 2 << 2;
    // Dropped in flight, they keep their place in the window until answered;
    // dropped before they were sent, they are never sent.
    QTest::newRow("readings dropped in flight hold the window until answered")
        << 3 << 2 << "push 3, send, push 3, send, ack 1, ack 2, send"
        << "sent 0-1, sent none, front 3, front 3, sent 3-4" << 3 << 2;
    QTest::newRow("readings dropped before they were sent are skipped")
        << 3 << 4 << "push 3, send, ack 1, ack 2, ack 3, push 5, send"
        << "sent 0-2, front 1, front 2, front 3, sent 5-7" << 3 << 3;
    QTest::newRow("an answered reading dropped behind an unanswered one is forgotten")
        << 3 << 4 << "push 3, send, ack 2, push 2, ack 3, ack 1"
        << "sent 0-2, front 0, front 3, front 3" << 2 << 0;
    QTest::newRow("a reconnect after drops starts at the queue's front")
        << 3 << 4 << "push 3, send, push 2, reconnect, send"
        << "sent 0-2, restart 2, sent 2-4" << 3 << 3;
}

void TestAcknowledgementWindow::scripts()
{
    QFETCH(int, capacity);
    QFETCH(int, limit);
    QFETCH(QString, script);
    QFETCH(QString, trace);
    QFETCH(int, queued);
    QFETCH(int, outstanding);

    BoundedQueue<int> queue{std::size_t(capacity)};
    AcknowledgementWindow window{std::size_t(limit)};
    QCOMPARE(play(script, queue, window), trace);
    QCOMPARE(queue.size(), std::size_t(queued));
    QCOMPARE(window.outstanding(), std::size_t(outstanding));
}

// A window of none would stall the publisher for good.
void TestAcknowledgementWindow::aLimitOfNoneStillSendsOne()
{
    BoundedQueue<int> queue{10};
    AcknowledgementWindow window{0};
    QCOMPARE(play(QStringLiteral("push 3, send, send, ack 1, send"), queue, window),
             QStringLiteral("sent 0-0, sent none, front 1, sent 1-1"));
}

// The publisher counts a reading the full queue dropped while in flight as
// lost once: its answer must still say which reading it was, to tell it from
// one still queued.
void TestAcknowledgementWindow::aReadingDroppedInFlightIsStillNamedByItsMessage()
{
    BoundedQueue<int> queue{2};
    AcknowledgementWindow window;
    queue.push(0);
    queue.push(1);
    const AcknowledgementWindow::Range taken = window.take(queue.firstNumber(), queue.endNumber());
    QCOMPARE(taken.size(), std::uint64_t(2));
    window.sent(0, 100);
    window.sent(1, 101);
    queue.push(2); // drops reading 0, in flight as message 100
    QCOMPARE(window.numberOf(100), std::optional<std::uint64_t>(0));
    QVERIFY(*window.numberOf(100) < queue.firstNumber());
    QCOMPARE(window.numberOf(101), std::optional<std::uint64_t>(1));
    QVERIFY(window.acknowledged(100, queue.firstNumber()).has_value());
    QCOMPARE(window.numberOf(100), std::nullopt);
    QCOMPARE(window.numberOf(7), std::nullopt); // no reading's message
}

QTEST_GUILESS_MAIN(TestAcknowledgementWindow)
#include "tst_acknowledgement_window.moc"
