#include "link/port_probe.h"

#include "core/meter/frame_assembler.h"
#include "core/ports/port_report.h"
#include "link/meter_line.h"
#include "link/port_holders.h"
#include "link/serial_port.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 256;

// A port opened to be listened on, and given back exactly as it was found: its
// line settings and its modem lines, on every way out. Nothing is flushed, so
// bytes waiting for whoever reads the port next stay there.
class ListenedPort {
public:
    ListenedPort() = default;
    ~ListenedPort() { closePort(); }
    ListenedPort(const ListenedPort&) = delete;
    ListenedPort& operator=(const ListenedPort&) = delete;

    // False with `error`, or with `inUse` naming the programs that have it open.
    bool openPort(const std::string& path, std::error_code& error, QString& inUse)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = lastError();
            return false;
        }
        // A terminal or a file given by mistake is left exactly as it was.
        if (!::isatty(fd) || ::tcgetattr(fd, &original_) != 0) {
            error = std::error_code(ENOTTY, std::generic_category());
            ::close(fd);
            return false;
        }
        // A line any program has open is that program's: listening would take its
        // bytes and change its settings, whether it locked the port or not.
        if (const std::vector<PortHolder> holders = portHolders(path); !holders.empty()) {
            inUse = inUseText(holders);
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK ? std::error_code(EBUSY, std::generic_category())
                                         : lastError();
            ::close(fd);
            return false;
        }
        (void)::ioctl(fd, TIOCEXCL);
        // Not every device has modem lines (a pseudo-terminal has none).
        modemKnown_ = ::ioctl(fd, TIOCMGET, &modem_) == 0;
        fd_ = fd;

        // The meter's line: 2400 8N1 raw, DTR and RTS inactive, reads never waiting.
        termios tio = original_;
        makeMeterLine(tio);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            error = lastError();
            closePort();
            return false;
        }
        if (modemKnown_) {
            int lines = TIOCM_DTR | TIOCM_RTS;
            (void)::ioctl(fd, TIOCMBIC, &lines);
        }
        return true;
    }

    void closePort()
    {
        if (fd_ < 0)
            return;
        (void)::tcsetattr(fd_, TCSANOW, &original_);
        if (modemKnown_) {
            int raise = modem_ & (TIOCM_DTR | TIOCM_RTS);
            int lower = ~modem_ & (TIOCM_DTR | TIOCM_RTS);
            if (raise)
                (void)::ioctl(fd_, TIOCMBIS, &raise);
            if (lower)
                (void)::ioctl(fd_, TIOCMBIC, &lower);
        }
        (void)::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }

    int fileDescriptor() const { return fd_; }

private:
    static std::error_code lastError() { return {errno, std::generic_category()}; }

    int fd_ = -1;
    termios original_{};
    int modem_ = 0;
    bool modemKnown_ = false;
};

struct Listener {
    std::unique_ptr<ListenedPort> port;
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
    listener.port->closePort(); // free the port for whoever wants it next
}

// Reads what is waiting on a port the poll found ready. The line is raw with no
// minimum count, so a read of 0 means "nothing more now", not the end of the line;
// a hang-up shows as POLLHUP with nothing to read, or as EIO.
void readReady(Listener& listener, short revents)
{
    std::uint8_t buffer[ReadChunk];
    bool gotAny = false;
    for (;;) {
        const ssize_t got = ::read(listener.port->fileDescriptor(), buffer, sizeof buffer);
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
        listener.port = std::make_unique<ListenedPort>();
        const std::string path = listener.result->path.toStdString();
        std::error_code error;
        QString inUse;
        if (!listener.port->openPort(path, error, inUse)) {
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
                fds.push_back({listener.port->fileDescriptor(), POLLIN, 0});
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
