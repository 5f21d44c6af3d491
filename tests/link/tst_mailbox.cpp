// The workers' hand-over to the GUI thread: everything posted arrives, on the
// mailbox's own thread, in the order each worker posted it.

#include "link/mailbox.h"

#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

// Both tests post from plain std::threads and let the work run only when the test's own thread
// processes events, so the counters and lists need no lock.
class TestMailbox : public QObject {
    Q_OBJECT

private slots:
    void workArrivesInOrderOnTheOwnThread();
    void workStillWaitingIsDroppedWithTheMailbox();
};

void TestMailbox::workArrivesInOrderOnTheOwnThread()
{
    constexpr int Workers = 4;
    constexpr int Posts = 2000;
    Mailbox mailbox;
    std::vector<std::vector<int>> seen(Workers);
    bool allOnThisThread = true;
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < Posts; ++i)
                mailbox.post([&, w, i] {
                    // Once false it stays false, so a single call on a wrong thread fails the
                    // test.
                    allOnThisThread = allOnThisThread && QThread::currentThread() == thread();
                    seen[std::size_t(w)].push_back(i);
                });
        });
    }
    for (std::thread& t : workers)
        t.join();
    // The lambda is called afresh at each poll, until all four lists hold 2000 entries.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto& s : seen)
                if (s.size() != std::size_t(Posts))
                    return false;
            return true;
        }(),
        10000);
    QVERIFY(allOnThisThread);
    // Order is checked per worker; how the workers interleave is left open.
    for (const auto& s : seen)
        for (int i = 0; i < Posts; ++i)
            QCOMPARE(s[std::size_t(i)], i);
}

void TestMailbox::workStillWaitingIsDroppedWithTheMailbox()
{
    auto ran = std::make_shared<int>(0);
    {
        Mailbox mailbox;
        // Joining completes the post before the mailbox goes, with no events processed between.
        std::thread([&] { mailbox.post([ran] { ++*ran; }); }).join();
    }
    // Gives any leftover delivery its chance to run; otherwise zero would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(*ran, 0);
}

QTEST_GUILESS_MAIN(TestMailbox)
#include "tst_mailbox.moc"
