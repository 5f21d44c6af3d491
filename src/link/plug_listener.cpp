#include "link/plug_listener.h"

#include "link/background_probe.h"

#include <QSocketNotifier>

#include <cerrno>

PlugListener::PlugListener(MeterProbe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe))
{
}

// The notifier goes before the watcher closes the descriptor it watches; the
// listening thread is cancelled and joined by its own end.
PlugListener::~PlugListener()
{
    delete notifier_;
}

bool PlugListener::watch(const QString& directory, std::error_code& error)
{
    auto watcher = std::make_unique<DeviceWatcher>(directory);
    if (!watcher->open(error))
        return false;
    delete notifier_;
    watcher_ = std::move(watcher);
    notifier_ = new QSocketNotifier(watcher_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PlugListener::readChanges);
    return true;
}

QStringList PlugListener::presentPaths() const
{
    QStringList paths;
    if (watcher_)
        for (const QString& name : watcher_->present())
            paths << watcher_->pathOf(name);
    return paths;
}

bool PlugListener::isListening() const
{
    return listening_ && listening_->isListening();
}

void PlugListener::listen(const QStringList& paths)
{
    for (const QString& path : paths)
        queue(path);
    listenOnWaiting();
}

void PlugListener::setActive(bool active)
{
    if (active == active_)
        return;
    // What was plugged in meanwhile, but not read yet, is no news any more.
    if (active && watcher_)
        readChanges();
    active_ = active;
    if (!active) {
        if (listening_)
            listening_->cancel();
        waiting_.clear();
        listenedOn_.clear();
    }
}

void PlugListener::queue(const QString& path)
{
    if (!active_ || path == ignored_ || waiting_.contains(path) || listenedOn_.contains(path))
        return;
    waiting_ << path;
}

void PlugListener::readChanges()
{
    bool removedListened = false;
    for (const DeviceChange& change : watcher_->readChanges()) {
        const QString path = watcher_->pathOf(change.name);
        switch (change.kind) {
        case DeviceChange::Kind::Appeared:
            refused_.remove(path);
            queue(path);
            break;
        case DeviceChange::Kind::Changed:
            if (refused_.remove(path))
                queue(path);
            break;
        case DeviceChange::Kind::Disappeared:
            refused_.remove(path);
            waiting_.removeAll(path);
            if (listenedOn_.removeAll(path) > 0)
                removedListened = true;
            emit portRemoved(path);
            break;
        }
    }
    if (!waiting_.isEmpty() || removedListened)
        listenOnWaiting();
}

void PlugListener::listenOnWaiting()
{
    if (!active_)
        return;
    listenedOn_ += waiting_;
    waiting_.clear();
    if (listenedOn_.isEmpty()) {
        if (listening_)
            listening_->cancel();
        return;
    }
    if (!listening_) {
        listening_ = std::make_unique<BackgroundProbe>(probe_);
        connect(listening_.get(), &BackgroundProbe::finished, this, &PlugListener::listened);
    }
    listening_->start(listenedOn_);
}

void PlugListener::listened(const std::vector<ProbeResult>& results)
{
    listenedOn_.clear();
    for (const ProbeResult& result : results) {
        if (result.outcome == ProbeResult::Outcome::Failed &&
            (result.error == std::errc::permission_denied ||
             result.error == std::errc::operation_not_permitted))
            refused_.insert(result.path);
    }
    // A listener that became inactive on hearing a meter hears no other.
    for (const ProbeResult& result : results)
        if (active_ && result.outcome == ProbeResult::Outcome::MeterFound)
            emit meterHeard(result);
    if (!waiting_.isEmpty())
        listenOnWaiting();
}
