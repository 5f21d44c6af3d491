#pragma once

// A simulated meter behind a simulated USB HID serial cable, for tests and
// fake_meter: the cable listens on a unix SOCK_SEQPACKET socket that the test
// hidraw library (tests/tools/fake_hidraw) connects a program's open() of a
// hidraw node to. The meter is a MeterSimulator on a pseudo-terminal; the cable
// holds the terminal's other side at the speed (and, for a CP2110, the character)
// the program set by feature report, so a cable set to the wrong speed hands over
// garbage. It packs what the meter sends into input reports as its bridge does,
// and hands the meter what the program writes (a polled meter's requests).

#include "core/ports/hid_bridge.h"
#include "core/ports/hid_cable_reports.h"
#include "link/meter_simulator.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class HidCableSimulator {
public:
    HidCableSimulator(HidBridge bridge, UsbId id, Protocol protocol, std::int32_t meterBaud = 0);
    ~HidCableSimulator();
    HidCableSimulator(const HidCableSimulator&) = delete;
    HidCableSimulator& operator=(const HidCableSimulator&) = delete;

    // Plugs the cable in at `socketPath` and lets the meter play `source`.
    bool plugIn(const std::string& socketPath, MeterSimulator::StepSource source,
                std::error_code& error);
    // Pulls the cable out: the program's node reads its end, the socket is gone.
    void unplug();

    // The feature reports the program set, in order.
    std::vector<HidReport> featureReports() const;
    // The meter's line speed the program's cable is set to now (0: not yet set).
    std::int32_t cableBaud() const { return cableBaud_.load(); }

private:
    void serve();
    void accept();
    void answer();
    void fromHost();
    void fromMeter();
    void setFeature(const HidReport& report);
    void closeHost();

    HidBridge bridge_;
    UsbId id_;
    Protocol protocol_;
    std::int32_t meterBaud_;
    std::unique_ptr<MeterSimulator> meter_;
    std::string socketPath_;
    int listenFd_ = -1;
    int dataFd_ = -1;
    int controlFd_ = -1;
    int lineFd_ = -1; // the cable's side of the meter's line
    int stopFd_ = -1;
    std::uint8_t dataBits_ = 8;
    std::atomic<std::int32_t> cableBaud_{0};
    mutable std::mutex mutex_;
    std::vector<HidReport> features_;
    std::thread thread_;
};
