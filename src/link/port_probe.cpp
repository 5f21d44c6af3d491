#include "link/port_probe.h"

#include "core/meter/frame_assembler.h"
#include "core/ports/port_report.h"
#include "link/borrowed_port.h"
#include "link/port_holders.h"
#include "link/serial_port.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 256;

struct Listener {
    std::unique_ptr<BorrowedPort> port;
    FrameAssembler assembler;
    ProbeResult* result = nullptr;
    bool bytesSeen = false;
    bool decided = false;
};

// Feeds what arrived to the assembler; true once a frame was accepted.
bool takeBytes(Listener& listener, const std::uint8_t* bytes, std::size_t count)
{
    bool found = false;
    assembleFrames(listener.assembler, std::span(bytes, count), [&](const ReadingFrame& frame) {
        if (found)
            return;
        // A damaged digit is noise on the line: no proof of a meter, nor its reading.
        if (const std::optional<MeterReading> reading = readingFromFrame(frame)) {
            listener.result->reading = *reading;
            found = true;
        }
    });
    return found;
}

void decide(Listener& listener, ProbeResult::Outcome outcome, const QString& failure = {})
{
    listener.result->outcome = outcome;
    listener.result->failure = failure;
    listener.decided = true;
    listener.port->giveBack(); // free the port for whoever wants it next
}

// Reads what is waiting on a port the poll found ready. The line is raw with no
// minimum count, so a read of 0 means "nothing more now", not the end of the line;
// a hang-up shows as POLLHUP with nothing to read, or as EIO.
void readReady(Listener& listener, short revents)
{
    std::uint8_t buffer[ReadChunk];
    bool gotAny = false;
    for (;;) {
        const ssize_t got = ::read(listener.port->fd(), buffer, sizeof buffer);
        if (got > 0) {
            gotAny = true;
            listener.bytesSeen = true;
            if (takeBytes(listener, buffer, static_cast<std::size_t>(got))) {
                decide(listener, ProbeResult::Outcome::MeterFound);
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        const bool drained = got == 0 || errno == EAGAIN;
        if (drained && (gotAny || !(revents & (POLLHUP | POLLERR))))
            return;
        decide(listener, ProbeResult::Outcome::Failed, QStringLiteral("the line hung up"));
        return;
    }
}

ProbeResult::Outcome undecidedOutcome(const Listener& listener)
{
    return listener.bytesSeen ? ProbeResult::Outcome::NoFrame : ProbeResult::Outcome::Silent;
}

} // namespace

ProbeCancel::ProbeCancel() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ProbeCancel::ProbeCancel(int readableWhenCancelled) : fd_(readableWhenCancelled) {}

ProbeCancel::~ProbeCancel()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ProbeCancel::request()
{
    const std::uint64_t one = 1;
    (void)::write(fd_, &one, sizeof one);
}

bool ProbeCancel::requested() const
{
    return waitFor(std::chrono::milliseconds(0));
}

bool ProbeCancel::waitFor(std::chrono::milliseconds duration) const
{
    const auto deadline = Clock::now() + duration;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{fd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::vector<ProbeResult> listenForMeters(const QStringList& devicePaths, const ProbeCancel* cancel,
                                         std::chrono::milliseconds listenTime)
{
    std::vector<ProbeResult> results(static_cast<std::size_t>(devicePaths.size()));
    std::vector<Listener> listeners(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        Listener& listener = listeners[i];
        listener.result = &results[i];
        listener.result->path = devicePaths[qsizetype(i)];
        listener.port = std::make_unique<BorrowedPort>();
        const std::string path = listener.result->path.toStdString();
        std::error_code error;
        QString inUse;
        // A line any program has open is that program's: listening would take its
        // bytes and change its settings, whether it locked the port or not.
        // Nothing is flushed: bytes waiting for whoever reads the port next stay.
        auto noOtherHolder = [&] {
            const std::vector<PortHolder> holders = portHolders(path);
            if (!holders.empty())
                inUse = inUseText(holders);
            return holders.empty();
        };
        if (!listener.port->open(path, {.discardUnread = false, .mayTake = noOtherHolder}, error)) {
            decide(listener, ProbeResult::Outcome::Failed,
                   inUse.isEmpty() ? QString::fromStdString(describeOpenError(error, path))
                                   : inUse);
        }
    }

    const auto deadline = Clock::now() + listenTime;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Listener*> polled;
        for (Listener& listener : listeners) {
            if (!listener.decided) {
                fds.push_back({listener.port->fd(), POLLIN, 0});
                polled.push_back(&listener);
            }
        }
        if (polled.empty())
            break; // every port has answered
        if (cancel)
            fds.push_back({cancel->fileDescriptor(), POLLIN, 0});

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (cancel && (fds.back().revents & POLLIN))
            break;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                readReady(*polled[i], fds[i].revents);
            else if (fds[i].revents & POLLNVAL)
                decide(*polled[i], ProbeResult::Outcome::Failed, QStringLiteral("the port closed"));
        }
    }

    for (Listener& listener : listeners) {
        if (!listener.decided)
            decide(listener, undecidedOutcome(listener));
    }
    return results;
}

QStringList activeConsoleNames(const QString& activeConsoleFile)
{
    QFile file(activeConsoleFile);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLocal8Bit(file.readAll());
    return consoleNames(text);
}

std::vector<ProbeResult> listenOnPorts(const QStringList& devicePaths, const ProbeCancel& cancel)
{
    return listenForMeters(devicePaths, &cancel, ProbeListenTime);
}
