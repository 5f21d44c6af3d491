#include "link/port_probe.h"

#include "core/meter/protocol_listener.h"
#include "core/ports/port_report.h"
#include "link/meter_transport.h"
#include "link/open_error.h"
#include "link/port_holders.h"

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
    std::unique_ptr<MeterTransport> port;
    std::optional<ProtocolListener> heard;
    ProbeResult* result = nullptr;
    bool bytesSeen = false;
    bool decided = false;
};

void decide(Listener& listener, ProbeResult::Outcome outcome, const QString& failure = {})
{
    listener.result->outcome = outcome;
    listener.result->failure = failure;
    listener.decided = true;
    listener.port->close(); // free the port for whoever wants it next
}

// Feeds what arrived to the listener, and where a character arrived damaged;
// true once it named a family.
bool takeBytes(Listener& listener, const std::uint8_t* bytes, std::size_t count, bool damaged)
{
    ProtocolListener& heard = *listener.heard;
    heard.push(std::span(bytes, count));
    if (damaged) {
        heard.takeDamaged();
        listener.result->garbled = true;
    }
    const std::optional<Protocol> family = heard.decided();
    if (!family)
        return false;
    listener.result->protocol = *family;
    LineSettings line = protocolFamily(*family).line;
    line.baud = heard.baud();
    listener.result->line = line;
    listener.result->reading = heard.reading();
    return true;
}

// Reads what is waiting on a port the poll found ready, until read() says
// "nothing more now" (a read that stopped at a damaged character is followed by
// another); a hang-up shows as POLLHUP with nothing to read, or as a lost line.
void readReady(Listener& listener, short revents)
{
    std::uint8_t buffer[ReadChunk];
    bool gotAny = false;
    for (;;) {
        const std::size_t garbledBefore = listener.port->garbledCount();
        const long got = listener.port->read(buffer, sizeof buffer);
        const bool damaged = listener.port->garbledCount() != garbledBefore;
        if (got > 0 || damaged) {
            gotAny = true;
            listener.bytesSeen = true;
            if (takeBytes(listener, buffer, got > 0 ? std::size_t(got) : 0, damaged)) {
                decide(listener, ProbeResult::Outcome::MeterFound);
                return;
            }
            continue;
        }
        if (got == 0 && (gotAny || !(revents & (POLLHUP | POLLERR))))
            return;
        listener.result->error = std::make_error_code(std::errc::io_error);
        decide(listener, ProbeResult::Outcome::Failed, QStringLiteral("the line hung up"));
        return;
    }
}

ProbeResult::Outcome undecidedOutcome(const Listener& listener)
{
    return listener.bytesSeen ? ProbeResult::Outcome::NoFrame : ProbeResult::Outcome::Silent;
}

// Opens every port not yet decided at `baud`; a port that cannot be opened is
// decided as failed.
void openAt(std::vector<Listener>& listeners, std::int32_t baud)
{
    for (Listener& listener : listeners) {
        if (listener.decided)
            continue;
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
        MeterTransport::Manner manner;
        manner.line = listeningLine(baud);
        manner.discardUnread = false;
        manner.listenOnly = true;
        manner.mayTake = noOtherHolder;
        if (!listener.port->open(manner, error)) {
            listener.result->error = error;
            decide(listener, ProbeResult::Outcome::Failed,
                   inUse.isEmpty() ? QString::fromStdString(describeOpenError(error, path))
                                   : inUse);
            continue;
        }
        listener.heard.emplace(baud);
        listener.result->via = QString::fromStdString(listener.port->viaText());
    }
}

// Listens on the open ports until each has named a family or failed, the time
// is up or `cancel` asks. False when cancelled.
bool listenUntil(std::vector<Listener>& listeners, Clock::time_point deadline,
                 const ProbeCancel* cancel)
{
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
            return true; // every port has answered
        if (cancel)
            fds.push_back({cancel->fileDescriptor(), POLLIN, 0});

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return true;
        if (cancel && (fds.back().revents & POLLIN))
            return false;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                readReady(*polled[i], fds[i].revents);
            else if (fds[i].revents & POLLNVAL) {
                polled[i]->result->error = std::make_error_code(std::errc::bad_file_descriptor);
                decide(*polled[i], ProbeResult::Outcome::Failed, QStringLiteral("the port closed"));
            }
        }
    }
}

} // namespace

LineSettings listeningLine(std::int32_t baud)
{
    return LineSettings{baud, 8, Parity::None, 1, true, false};
}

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
                                         std::span<const ListenStep> plan)
{
    std::vector<ProbeResult> results(static_cast<std::size_t>(devicePaths.size()));
    std::vector<Listener> listeners(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        listeners[i].result = &results[i];
        listeners[i].result->path = devicePaths[qsizetype(i)];
        listeners[i].port = makeTransport(listeners[i].result->path.toStdString());
    }

    for (const ListenStep& step : plan) {
        openAt(listeners, step.baud);
        const bool cancelled = !listenUntil(listeners, Clock::now() + step.time, cancel);
        // Given back between speeds too: a port is never held longer than it is heard.
        for (Listener& listener : listeners) {
            if (!listener.decided)
                listener.port->close();
        }
        if (cancelled)
            break;
    }

    for (Listener& listener : listeners) {
        if (!listener.decided)
            decide(listener, undecidedOutcome(listener));
    }
    return results;
}

std::optional<FoundProtocol> findProtocol(const std::string& path, const ProbeCancel* cancel,
                                          std::error_code& error)
{
    error.clear();
    const std::vector<ProbeResult> results =
        listenForMeters({QString::fromStdString(path)}, cancel);
    const ProbeResult& result = results.front();
    switch (result.outcome) {
    case ProbeResult::Outcome::MeterFound:
        return FoundProtocol{result.protocol, result.line, result.reading, result.via};
    case ProbeResult::Outcome::Failed:
        // Held by another program: refused before the device was touched.
        error =
            result.error ? result.error : std::make_error_code(std::errc::device_or_resource_busy);
        return std::nullopt;
    case ProbeResult::Outcome::NoFrame:
    case ProbeResult::Outcome::Silent:
        break;
    }
    return std::nullopt;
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
    return listenForMeters(devicePaths, &cancel);
}
