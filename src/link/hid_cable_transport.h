#pragma once

// A meter behind a USB HID serial cable, through the kernel's hidraw node: the
// bridge is identified, its line set by feature reports, its input reports
// unpacked into the meter's bytes, and a polled meter's requests packed into
// output reports. The cable keeps no modem lines and a CH9325 no parity: what
// cannot be set is said in lineNote().

#include "core/ports/hid_bridge.h"
#include "link/hid_cable_discovery.h"
#include "link/meter_transport.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class HidCableTransport : public MeterTransport {
public:
    // `port`: "hidraw3", "/dev/hidraw3" or a stable name, looked up in `classDir`
    // at each open (after a replug the node may be another).
    explicit HidCableTransport(std::string port, std::string classDir = HidrawClassDir);
    ~HidCableTransport() override;

    bool open(const Manner& manner, std::error_code& error) override;
    void close() override;
    int fd() const override { return fd_.load(std::memory_order_acquire); }
    long read(std::uint8_t* buffer, std::size_t n) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    std::string lostReason() const override { return lostReason_; }
    std::string lineNote() const override { return lineNote_; }
    std::string viaText() const override;
    std::string reopenName() const override;

private:
    bool identify(int fd, std::error_code& error);
    bool setLine(int fd, const LineSettings& line, std::error_code& error);
    void drain(int fd);
    long lost(const std::string& reason);

    std::string port_;
    std::string classDir_;
    std::atomic<int> fd_{-1};
    HidBridge bridge_ = HidBridge::Ch9325;
    UsbId id_;
    std::string stableName_;
    std::uint8_t dataBits_ = 8;
    bool writable_ = false;
    bool lost_ = false;
    std::vector<std::uint8_t> pending_; // unpacked, not yet handed out
    std::string lostReason_;
    std::string lineNote_;
};

// The transport for a HID cable's port name (see isHidCableName()).
std::unique_ptr<MeterTransport> makeHidCableTransport(const std::string& port);

// A line for the user: why a HID cable's node could not be opened, naming the
// node and, for a permission, the udev rule that grants it.
std::string describeHidOpenError(const std::error_code& error, const std::string& port);

// Where the package puts the rule that lets the person at the seat (and the
// plugdev group) open the cables.
inline constexpr const char* HidCableUdevRule = "/usr/lib/udev/rules.d/60-orvex-hid-cables.rules";
