#pragma once

// A simulated meter of any family on a pseudo-terminal: the program under test
// opens portPath() as its serial port, and the simulator writes bytes to the
// other end at the real line's pace (at 2400 baud, 10 bits a character: about
// 4.17 ms a byte). It hears the speed the program set on its end as a UART would:
// at any other speed the meter's bytes arrive as garbage. A polled meter answers
// a step for each request the program writes.

#include "core/meter/frame_decoder.h"
#include "core/meter/protocol_family.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <termios.h>

class MeterSimulator {
public:
    // One piece of a performance: bytes written one by one at the line's pace,
    // then a silence.
    struct Step {
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds silenceAfter{0};
    };
    // Returns the next step, or nothing when the performance is over.
    using StepSource = std::function<std::optional<Step>()>;

    // A meter of `protocol` sending at `baud` (0: its family's own speed).
    explicit MeterSimulator(Protocol protocol = DefaultProtocol, std::int32_t baud = 0);
    ~MeterSimulator();
    MeterSimulator(const MeterSimulator&) = delete;
    MeterSimulator& operator=(const MeterSimulator&) = delete;

    // Creates the pseudo-terminal pair, raw.
    bool open(std::error_code& error);
    const std::string& portPath() const { return portPath_; }

    Protocol protocol() const { return protocol_; }
    std::int32_t baud() const { return baud_; }
    // One character's time on the line: start, data, parity and stop bits at baud().
    std::chrono::microseconds byteTime() const;

    // Called on the player's thread when the last byte of a step has been written.
    using StepWritten = std::function<void(std::chrono::steady_clock::time_point)>;

    // Plays steps from `source` on a thread of its own until it runs dry or stop().
    void start(StepSource source, StepWritten stepWritten = {});
    // Ends the performance promptly (a silence in progress is cut short).
    void stop();
    // Waits until the source has run dry and every byte is written.
    bool waitUntilFinished(std::chrono::milliseconds timeout);

    // Ends the performance and closes the line, as pulling the cable out does.
    void hangUp();

private:
    void play(StepSource source, StepWritten stepWritten);
    // Sleeps until `until`; false when stop() was asked meanwhile.
    bool sleepUntil(std::chrono::steady_clock::time_point until);
    void writeByte(std::uint8_t byte);
    // Writes `byte` as the program's end of the line receives it now.
    void send(std::uint8_t byte);
    // A polled meter: waits for a request the program wrote; false when stopped.
    bool waitForRequest();
    // The program's end is at the meter's speed (a pseudo-terminal's master sees
    // the settings of its slave); `iflag` gets its input flags.
    bool programHearsUs(tcflag_t& iflag) const;

    Protocol protocol_;
    std::int32_t baud_;
    std::uint32_t noise_ = 1; // garbage at a wrong speed, the same every run

    int masterFd_ = -1;
    int slaveFd_ = -1; // kept open so the line stays up while the reader closes and reopens
    std::string portPath_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool finished_ = true;
};

// Builds a scripted performance for tests and tools.
class PlayScript {
public:
    // A whole frame, then `gap` of silence (a frame every 250 ms by default).
    PlayScript& frame(const ReadingFrame& frame,
                      std::chrono::milliseconds gap = std::chrono::milliseconds(250));
    // A whole frame of any family (or a doubled packet), then `gap`.
    PlayScript& frame(std::vector<std::uint8_t> frame,
                      std::chrono::milliseconds gap = std::chrono::milliseconds(250));
    // Arbitrary bytes (noise, a partial frame), then `gap`.
    PlayScript& bytes(std::vector<std::uint8_t> bytes,
                      std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // A frame with the byte at `index` (0-based) lost on the line.
    PlayScript& frameDroppingByte(const ReadingFrame& frame, std::size_t index,
                                  std::chrono::milliseconds gap = std::chrono::milliseconds(250));
    // A frame whose first `before` bytes are followed by a pause, then the rest.
    PlayScript& frameWithPause(const ReadingFrame& frame, std::size_t before,
                               std::chrono::milliseconds pause,
                               std::chrono::milliseconds gap = std::chrono::milliseconds(250));
    PlayScript& silence(std::chrono::milliseconds duration);
    // `count` copies of a frame, back to back or `gap` apart.
    PlayScript& repeat(const ReadingFrame& frame, int count,
                       std::chrono::milliseconds gap = std::chrono::milliseconds(250));
    PlayScript& repeat(const std::vector<std::uint8_t>& frame, int count,
                       std::chrono::milliseconds gap = std::chrono::milliseconds(250));

    const std::vector<MeterSimulator::Step>& steps() const { return steps_; }
    // A source that plays the steps once.
    MeterSimulator::StepSource source() const;

private:
    std::vector<MeterSimulator::Step> steps_;
};
