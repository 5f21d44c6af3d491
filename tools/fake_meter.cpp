// A simulated meter in a process of its own, for trying the app (or measuring it)
// against a meter that can be unplugged: it plays the demo meter's performance on
// a pseudo-terminal and prints the terminal's path.
//
//   fake_meter [--protocol NAME] [--baud N] [--link PATH] [--seconds N]
//              [--cable ch9325|cp2110 --hidraw PATH [--usb-id VVVV:PPPP]]
//
// --protocol NAME  the family it speaks (default fs9721), at its pace; a polled
//                  family answers each request written to it. At a line speed
//                  not its own, the other end receives garbage, as from a UART.
// --baud N         sends at N baud rather than the family's own speed (es519xx at
//                  2400: its 11-byte packets, each twice)
// --link PATH      keeps PATH a symlink to the current terminal, like the stable name
//                  /dev/serial/by-id/... of a USB adapter
// --seconds N      plays for N seconds, then hangs up and exits (default: until killed)
// --cable KIND     sends through a simulated USB HID serial cable of that bridge
//                  rather than a plain terminal, at the speed the program sets on
//                  the cable (a wrong one hands over garbage)
// --hidraw PATH    the socket the cable listens on; a program run with the test
//                  library fake_hidraw preloaded opens it as a hidraw node
//                  (ORVEX_FAKE_HIDRAW_DIR=DIR maps /dev/hidrawN to DIR/dev/hidrawN)
// --usb-id ID      the cable's USB vendor:product (default: the bridge's own)
//
// SIGUSR1 pulls the cable out; SIGUSR2 plugs it in again as a new terminal (the
// link follows), or a HID cable at the same socket. SIGINT and SIGTERM hang up and exit.

#include "core/meter/protocol_family.h"
#include "core/ports/hid_bridge.h"
#include "link/demo_meter.h"
#include "link/hid_cable_simulator.h"
#include "link/meter_simulator.h"

#include <QString>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> lastSignal{0};

void onSignal(int signal)
{
    lastSignal.store(signal);
}

struct Meter {
    Protocol protocol = DefaultProtocol;
    std::int32_t baud = 0; // the family's own
    std::optional<HidBridge> cable;
    UsbId usbId;
    std::string hidraw;
};

bool plugInCable(std::unique_ptr<HidCableSimulator>& cable, const Meter& kind)
{
    cable = std::make_unique<HidCableSimulator>(*kind.cable, kind.usbId, kind.protocol, kind.baud);
    std::error_code error;
    if (!cable->plugIn(kind.hidraw, demoScenario(kind.protocol, kind.baud), error)) {
        std::fprintf(stderr, "fake_meter: %s: %s\n", kind.hidraw.c_str(), error.message().c_str());
        return false;
    }
    std::printf("%s\n", kind.hidraw.c_str());
    std::fflush(stdout);
    return true;
}

bool plugIn(std::unique_ptr<MeterSimulator>& meter, const Meter& kind, const std::string& link)
{
    meter = std::make_unique<MeterSimulator>(kind.protocol, kind.baud);
    std::error_code error;
    if (!meter->open(error)) {
        std::fprintf(stderr, "fake_meter: pseudo-terminal: %s\n", error.message().c_str());
        return false;
    }
    if (!link.empty()) {
        const std::string temporary = link + ".new";
        ::unlink(temporary.c_str());
        if (::symlink(meter->portPath().c_str(), temporary.c_str()) != 0 ||
            ::rename(temporary.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "fake_meter: %s: %s\n", link.c_str(), std::strerror(errno));
            return false;
        }
    }
    meter->start(demoScenario(kind.protocol, kind.baud));
    std::printf("%s\n", meter->portPath().c_str());
    std::fflush(stdout);
    return true;
}

// A number of seconds written with '.' whatever the locale (from_chars reads no
// locale), all of the text and not below 0.
bool secondsFrom(const char* text, double& seconds)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seconds);
    return error == std::errc() && stop == end && std::isfinite(seconds) && seconds >= 0;
}

bool baudFrom(const char* text, std::int32_t& baud)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, baud);
    return error == std::errc() && stop == end && baud > 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string link;
    double seconds = -1;
    Meter kind;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--protocol" && i + 1 < argc) {
            const std::optional<Protocol> protocol =
                protocolByName(QString::fromLocal8Bit(argv[++i]));
            if (!protocol) {
                std::fprintf(stderr, "fake_meter: no protocol family is named '%s'\n", argv[i]);
                return 2;
            }
            kind.protocol = *protocol;
        } else if (arg == "--baud" && i + 1 < argc && baudFrom(argv[i + 1], kind.baud)) {
            ++i;
        } else if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc && secondsFrom(argv[i + 1], seconds)) {
            ++i;
        } else if (arg == "--cable" && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "ch9325") == 0 ||
                    std::strcmp(argv[i + 1], "cp2110") == 0)) {
            const bool ch9325 = std::strcmp(argv[++i], "ch9325") == 0;
            kind.cable = ch9325 ? HidBridge::Ch9325 : HidBridge::Cp2110;
            if (kind.usbId == UsbId{})
                kind.usbId = ch9325 ? UsbId{0x1a86, 0xe008} : UsbId{0x10c4, 0xea80};
        } else if (arg == "--hidraw" && i + 1 < argc) {
            kind.hidraw = argv[++i];
        } else if (arg == "--usb-id" && i + 1 < argc && usbIdFromText(argv[i + 1])) {
            kind.usbId = *usbIdFromText(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: fake_meter [--protocol NAME] [--baud N] [--link PATH] "
                                 "[--seconds N] [--cable ch9325|cp2110 --hidraw PATH "
                                 "[--usb-id VVVV:PPPP]]\n");
            return 2;
        }
    }
    if (kind.cable.has_value() == kind.hidraw.empty()) {
        std::fprintf(stderr, "fake_meter: --cable and --hidraw go together\n");
        return 2;
    }
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        std::signal(s, onSignal);

    std::unique_ptr<MeterSimulator> meter;
    std::unique_ptr<HidCableSimulator> cable;
    if (kind.cable ? !plugInCable(cable, kind) : !plugIn(meter, kind, link))
        return 1;
    const auto aYear = std::chrono::hours(24 * 365);
    const auto end = std::chrono::steady_clock::now() +
                     (seconds < 0 ? std::chrono::duration_cast<std::chrono::milliseconds>(aYear)
                                  : std::chrono::milliseconds(std::llround(seconds * 1000)));
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        switch (lastSignal.exchange(0)) {
        case SIGINT:
        case SIGTERM:
            if (meter)
                meter->hangUp();
            cable.reset();
            return 0;
        case SIGUSR1:
            if (meter)
                meter->hangUp();
            if (cable)
                cable->unplug();
            std::fprintf(stderr, "fake_meter: unplugged\n");
            break;
        case SIGUSR2:
            if (kind.cable ? !plugInCable(cable, kind) : !plugIn(meter, kind, link))
                return 1;
            break;
        default:
            break;
        }
    }
    if (meter)
        meter->hangUp();
    return 0;
}
