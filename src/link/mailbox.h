#pragma once

// Hands work from worker threads to the thread this object lives on (the GUI
// thread), in the order it was posted. The work itself crosses under our own
// mutex and an eventfd only says "look": no object of Qt's is shared between
// the threads, so the hand-over is plain to ThreadSanitizer as well as safe, and
// a burst of posts costs the receiving thread one wake.

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class QSocketNotifier;

class Mailbox : public QObject {
    Q_OBJECT

public:
    explicit Mailbox(QObject* parent = nullptr);
    ~Mailbox() override;

    // Safe from any thread. Work still waiting when the mailbox is destroyed is dropped.
    void post(std::function<void()> work);

private:
    void deliver();

    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    int eventFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
