#pragma once

// A meter on a serial device (a tty): a BorrowedPort at the meter's line. Listened
// on only, it marks characters received damaged and hands out the whole ones,
// stopping at each damaged one: a caller that reads until read() says 0 knows
// where the stream broke (garbledCount() grew during the read that stopped).

#include "core/ports/marked_line_decoder.h"
#include "link/borrowed_port.h"
#include "link/meter_transport.h"

#include <array>

class TtyTransport final : public MeterTransport {
public:
    explicit TtyTransport(std::string path) : path_(std::move(path)) {}

    bool open(const Manner& manner, std::error_code& error) override;
    void close() override { device_.giveBack(); }
    int fd() const override { return device_.fd(); }
    long read(std::uint8_t* buffer, std::size_t n) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    std::string lostReason() const override { return lostReason_; }
    std::size_t garbledCount() const override { return garbled_; }
    std::string reopenName() const override;

private:
    long readDevice(std::uint8_t* buffer, std::size_t n);
    long lost(std::string reason);

    std::string path_;
    BorrowedPort device_;
    bool marked_ = false;
    std::uint8_t dataBits_ = 8;
    MarkedLineDecoder decoder_;
    // Raw bytes of a marking line read but not yet decoded: what followed a
    // damaged character.
    std::array<std::uint8_t, 256> raw_{};
    std::size_t rawAt_ = 0;
    std::size_t rawEnd_ = 0;
    std::size_t garbled_ = 0;
    std::string lostReason_;
};
