#pragma once

// The frame reader thread: reads the port, assembles frames, hands every accepted
// frame on, keeps the newest sample waiting for its slot, notices silence, and when
// the line hangs up lets go of the device and opens it again once it is back.

#include "core/meter/frame_assembler.h"
#include "core/meter/meter_frame.h"
#include "core/meter/protocol_family.h"
#include "core/record/local_time.h"
#include "link/recording.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MeterPort;

// A frame as the reader had it whole: its bytes, what they read as (none for
// noise that left a digit no meter shows) and when it arrived. Decoded and
// stamped once, on the reader thread, so that every row made of it agrees.
struct ArrivedFrame {
    MeterFrame frame;
    std::optional<MeterReading> reading;
    LocalTime arrivedAt;
};

struct ReaderHooks {
    // Gets every accepted frame of any family by value, on the reader thread, in
    // order, with its reading and its arrival time.
    std::function<void(const ArrivedFrame&)> meterFrameSink;
    // Sees the count of every port read (for diagnostics and tests).
    std::function<void(long received)> readTrace;
    // The time stamped on a frame and its sample: when the frame arrived.
    std::function<LocalTime()> clock = [] { return LocalTime::now(); };
    // A sample waits where none did: wakes the sampling clock.
    std::function<void()> sampleTaken;
    // The line hung up (with the reason), and later came back.
    std::function<void(const std::string& reason)> lineLost;
    std::function<void()> lineRestored;
    // No accepted frame for `silenceAfter` (true), then the first one again (false).
    std::function<void(bool silent)> silence;
};

struct ReaderSettings {
    // The family the meter speaks; none: the 14-byte segment family.
    const ProtocolFamily* family = nullptr;
    // Tried in turn every `reopenEvery` after a hang-up: the port's name and, when
    // it has one, its stable name (MeterTransport::reopenName).
    std::vector<std::string> reopenPaths;
    std::chrono::milliseconds reopenEvery{500};
    // A port that opens but is lost again before a frame arrives (a network
    // server refusing or dropping the connection) is tried half as often each
    // time, down to once every reopenEveryAtMost.
    std::chrono::milliseconds reopenEveryAtMost{8000};
    // Every meter of the segment family sends two or more frames a second. Other
    // families wait at least three of their slowest periods (silenceAfterFor).
    std::chrono::milliseconds silenceAfter{3000};
    // A meter sends a frame's 14 bytes back to back (58 ms at 2400 baud): bytes of
    // one frame never straddle a longer silence; a frame that would is two glued.
    std::chrono::milliseconds spliceGap{100};
    // How long to let a frame arrive once its first byte is there, so that one
    // read takes it whole. Once the meter's pace is known the reader wakes only
    // that long after the next frame's first byte is due (FramePacer).
    std::chrono::milliseconds frameTime{70};
};

// How long without an accepted frame the reader calls the meter silent. The
// segment family keeps `silenceAfter` as given; a slower family is granted three
// of its slowest periods, so that one late frame is no silence.
std::chrono::milliseconds silenceAfterFor(const ProtocolFamily& family,
                                          const ReaderSettings& settings);
// How long a family's longest frame takes on a line at `baud` (10 bits a
// character), and a little more: one read after that takes a frame whole.
std::chrono::milliseconds frameTimeFor(const ProtocolFamily& family, std::int32_t baud);
// How long a polled meter at `baud` is given to answer before it is asked again.
std::chrono::milliseconds answerWaitFor(const ProtocolFamily& family, std::int32_t baud);

// Runs while recording.running is set. Whoever lowers recording.paused nudges
// the port (MeterPort::nudge): a paused reader sleeps until then.
void runFrameReader(Recording& recording, MeterPort& port, FrameAssembler& assembler,
                    const ReaderHooks& hooks, const ReaderSettings& settings = {});
