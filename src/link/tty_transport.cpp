/*
 * Carries bytes between a serial device and its caller, with one convention for reads: a positive
 * count, 0 for nothing now, -1 with the reason kept. open() must succeed first, as it sets how
 * read() treats the bytes. On a listen-only line they pass through a raw buffer and the decoder;
 * otherwise they go straight into the caller's buffer.
 */
#include "link/tty_transport.h"

#include "link/port_discovery.h"

#include <QString>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool TtyTransport::open(const Manner& manner, std::error_code& error)
{
    // Listening only overrides the caller's other wishes: unread input is kept and the port is not
    // opened for writing.
    const BorrowedPort::Manner borrowed{.discardUnread = manner.discardUnread && !manner.listenOnly,
                                        .mayTake = manner.mayTake,
                                        .line = manner.line,
                                        .markErrors = manner.listenOnly,
                                        .writable = manner.writable && !manner.listenOnly,
                                        .modemControl = {}};
    if (!device_.open(path_, borrowed, error))
        return false;
    marked_ = manner.listenOnly;
    // Some adapters hand a 7-bit character over with its parity bit.
    dataBits_ = manner.line.dataBits;
    // Raw bytes or decoder state left from an earlier session must not run into the new stream.
    decoder_ = MarkedLineDecoder();
    rawAt_ = rawEnd_ = 0;
    garbled_ = 0;
    lostReason_.clear();
    return true;
}

long TtyTransport::lost(std::string reason)
{
    lostReason_ = std::move(reason);
    return -1;
}

long TtyTransport::readDevice(std::uint8_t* buffer, std::size_t n)
{
    const int fd = device_.fd();
    if (fd < 0)
        return lost("the line hung up");
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got > 0)
            return static_cast<long>(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        // The line has no minimum count: 0 is "nothing now" unless it hung up. EIO
        // and ENXIO when the device is gone.
        if (got == 0) {
            // The zero timeout only looks. POLLHUP and POLLERR are reported although only POLLIN
            // is asked for.
            pollfd line{fd, POLLIN, 0};
            if (::poll(&line, 1, 0) <= 0 || !(line.revents & (POLLHUP | POLLERR)))
                return 0;
            return lost("the line hung up");
        }
        return lost(std::error_code(errno, std::generic_category()).message());
    }
}

long TtyTransport::read(std::uint8_t* buffer, std::size_t n)
{
    long got = 0;
    if (!marked_) {
        got = readDevice(buffer, n);
    } else {
        // The decoder may stop partway, so the device is read only when nothing is left over: of
        // 10 raw bytes with 4 consumed, the next call decodes the other 6.
        if (rawAt_ == rawEnd_) {
            const long raw = readDevice(raw_.data(), raw_.size());
            if (raw <= 0)
                return raw;
            rawAt_ = 0;
            rawEnd_ = std::size_t(raw);
        }
        const MarkedLineDecoder::Step step = decoder_.decode(
            std::span(raw_.data() + rawAt_, rawEnd_ - rawAt_), std::span(buffer, n));
        rawAt_ += step.consumed;
        if (step.damaged)
            ++garbled_;
        got = long(step.written);
    }
    if (got > 0)
        clearBitSevenOfSevenBitLine(std::span(buffer, std::size_t(got)), dataBits_);
    return got;
}

bool TtyTransport::write(std::span<const std::uint8_t> bytes)
{
    // A failure after a partial write also gives false, so false does not mean that nothing was
    // sent.
    const int fd = device_.fd();
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes = bytes.subspan(std::size_t(put));
    }
    return fd >= 0;
}

std::string TtyTransport::reopenName() const
{
    const QString stable = stableNameFor(QString::fromLocal8Bit(path_));
    return stable.isEmpty() ? path_ : stable.toLocal8Bit().toStdString();
}
