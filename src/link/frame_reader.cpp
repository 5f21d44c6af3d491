#include "link/frame_reader.h"

#include "core/meter/family_framer.h"
#include "core/meter/frame_pacer.h"
#include "link/meter_port.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

class FrameReader {
public:
    FrameReader(Recording& recording, MeterPort& port, FrameAssembler& assembler,
                const ReaderHooks& hooks, const ReaderSettings& settings)
        : recording_(recording), port_(port), assembler_(assembler), hooks_(hooks),
          settings_(settings),
          family_(settings.family ? *settings.family : protocolFamily(Protocol::Fs9721)),
          framer_(family_)
    {
    }

    void run()
    {
        if (family_.id == Protocol::Fs9721)
            runSegmentFamily();
        else
            runOtherFamily();
    }

private:
    // The 14-byte segment family: assembled by FrameAssembler and paced by
    // FramePacer, which wakes once a frame when the meter keeps its pace.
    void runSegmentFamily()
    {
        assembler_.reset();
        lastFrameAt_ = Clock::now();
        while (running()) {
            if (paused()) {
                // Bytes wait in the port; the frame begun continues later. A pause
                // is not a silence of the meter. Whoever ends it nudges the port.
                pacer_.losePhase();
                port_.sleepUntilNudged();
                lastFrameAt_ = Clock::now();
                continue;
            }
            if (const auto due = pacer_.nextRead(settings_.frameTime))
                readPacedFrame(*due);
            else
                waitForFirstByte();
        }
    }

    // Any other family: found by content (FamilyFramer), read once a frame's time
    // after its first byte. A polled meter is asked on this thread, never blocking
    // anyone: the request is a few bytes to a port opened non-blocking.
    void runOtherFamily()
    {
        framer_.reset();
        lastFrameAt_ = Clock::now();
        requestDue_ = Clock::now();
        while (running()) {
            if (paused()) {
                port_.sleepUntilNudged();
                lastFrameAt_ = Clock::now();
                requestDue_ = Clock::now();
                continue;
            }
            if (family_.hostSends && Clock::now() >= requestDue_)
                sendRequest();
            waitForFamilyFrame();
        }
    }

    void sendRequest()
    {
        // Unanswered (or not written: the line is full), it is sent again then.
        lastRequestAt_ = Clock::now();
        requestDue_ = lastRequestAt_ + answerWait_;
        (void)port_.writeAll(family_.request);
    }

    void waitForFamilyFrame()
    {
        const auto now = Clock::now();
        auto deadline = silent_ ? Clock::time_point::max() : lastFrameAt_ + silenceAfter_;
        if (family_.hostSends)
            deadline = std::min(deadline, requestDue_);
        const int timeout = deadline == Clock::time_point::max() ? -1 : msUntil(deadline);
        const MeterPort::Wait wait = port_.waitReadable(timeout);
        const auto readableAt = Clock::now();
        switch (wait) {
        case MeterPort::Wait::Woken:
            break;
        case MeterPort::Wait::TimedOut:
            noticeSilence();
            break;
        case MeterPort::Wait::HungUp:
            reconnect();
            requestDue_ = Clock::now();
            break;
        case MeterPort::Wait::Readable:
            if (paused())
                break;
            if (readableAt - now > settings_.spliceGap && framer_.synced())
                framer_.reset();
            if (!port_.sleepUnlessWoken(int(frameTime_.count())))
                break;
            readFamilyFrames();
            break;
        }
    }

    void readFamilyFrames()
    {
        const long received = port_.readAvailable(buffer_.data(), buffer_.size());
        if (hooks_.readTrace)
            hooks_.readTrace(received);
        if (received < 0) {
            reconnect();
            requestDue_ = Clock::now();
            return;
        }
        bool answered = false;
        framer_.push(std::span<const std::uint8_t>(buffer_.data(), std::size_t(received)),
                     [this, &answered](std::span<const std::uint8_t> frame) {
                         answered = true;
                         familyFrameAccepted(frame);
                     });
        // Answered: asked again a poll period after the last request, or at once
        // when the answer took longer than that.
        if (family_.hostSends && answered)
            requestDue_ = std::max(Clock::now(), lastRequestAt_ + family_.pollEvery);
    }

    void familyFrameAccepted(std::span<const std::uint8_t> frame)
    {
        frameArrived();
        handOn(MeterFrame::of(family_.id, frame), family_.read(frame));
    }

    void frameArrived()
    {
        lastFrameAt_ = Clock::now();
        frameSinceRestored_ = true;
        reopenWait_ = settings_.reopenEvery;
        if (silent_) {
            silent_ = false;
            if (hooks_.silence)
                hooks_.silence(false);
        }
    }

    // The frame goes on with its reading, both stamped now, as it arrived; the
    // newest reading waits for the slot: the row shows what the meter showed then.
    void handOn(const MeterFrame& frame, const std::optional<MeterReading>& reading)
    {
        const LocalTime arrivedAt = hooks_.clock();
        if (hooks_.meterFrameSink)
            hooks_.meterFrameSink(ArrivedFrame{frame, reading, arrivedAt});
        if (!reading)
            return;
        const TakenSample sample{*reading, arrivedAt};
        if (recording_.pending.replace(sample) && hooks_.sampleTaken)
            hooks_.sampleTaken();
    }

    // Asleep until the next frame is whole in the port, then one read.
    void readPacedFrame(Clock::time_point due)
    {
        if (!port_.sleepUnlessWoken(msUntil(due)) || paused())
            return;
        if (readWhatArrived() == Read::OneWholeFrame)
            pacer_.pacedFrameRead();
        else
            pacer_.losePhase();
    }

    // Woken by a frame's first byte, then asleep until the frame is whole.
    void waitForFirstByte()
    {
        const int timeout = silent_ ? -1 : msUntil(lastFrameAt_ + settings_.silenceAfter);
        const auto waitStart = Clock::now();
        const MeterPort::Wait wait = port_.waitReadable(timeout);
        const auto readableAt = Clock::now();
        switch (wait) {
        case MeterPort::Wait::Woken: // only Stop wakes the port, after lowering running
            break;
        case MeterPort::Wait::TimedOut:
            pacer_.losePhase();
            noticeSilence();
            break;
        case MeterPort::Wait::HungUp:
            pacer_.losePhase();
            reconnect();
            break;
        case MeterPort::Wait::Readable: {
            if (paused())
                break;
            // The first byte after a real silence cannot belong to the frame begun
            // before it: those bytes are dropped and framing starts again.
            if (readableAt - waitStart > settings_.spliceGap && assembler_.synced())
                assembler_.reset();
            const bool frameStart = !assembler_.synced();
            if (!port_.sleepUnlessWoken(int(settings_.frameTime.count())))
                break;
            if (readWhatArrived() == Read::OneWholeFrame && frameStart)
                pacer_.firstByteSeen(readableAt);
            else
                pacer_.losePhase();
            break;
        }
        }
    }

    bool running() const { return recording_.running.load(std::memory_order_acquire) != 0; }
    bool paused() const { return recording_.paused.load(std::memory_order_acquire) != 0; }

    enum class Read { OneWholeFrame, Other };

    Read readWhatArrived()
    {
        const long received = port_.readAvailable(buffer_.data(), buffer_.size());
        if (hooks_.readTrace)
            hooks_.readTrace(received);
        if (received < 0) {
            reconnect();
            return Read::Other;
        }
        int accepted = 0;
        assembleFrames(assembler_,
                       std::span<const std::uint8_t>(buffer_.data(), std::size_t(received)),
                       [this, &accepted](const ReadingFrame& frame) {
                           ++accepted;
                           frameAccepted(frame);
                       });
        // 14 bytes that made a frame began with its first byte and hold nothing else.
        return accepted == 1 && received == long(FrameAssembler::frameSize) ? Read::OneWholeFrame
                                                                            : Read::Other;
    }

    void frameAccepted(const ReadingFrame& frame)
    {
        frameArrived();
        // The panel shows whatever the meter sent; only a frame whose digits the
        // meter could have shown becomes the sample.
        handOn(MeterFrame::of(Protocol::Fs9721, frame), readingFromFrame(frame));
    }

    void noticeSilence()
    {
        if (silent_ || Clock::now() - lastFrameAt_ < silenceAfter_)
            return;
        silent_ = true;
        if (hooks_.silence)
            hooks_.silence(true);
    }

    // Lets go of the vanished device at once, then tries to open it again every
    // reopenEvery until it is back or Stop comes. A port that opens but does not
    // come up (a server that refuses or drops the connection at once) is tried
    // less and less often, up to reopenEveryAtMost, until a frame arrives again.
    void reconnect()
    {
        const std::string reason = port_.lineLostReason();
        pacer_.losePhase();
        port_.closePort();
        assembler_.reset();
        framer_.reset();
        if (hooks_.lineLost)
            hooks_.lineLost(reason);
        if (!frameSinceRestored_)
            backOff();
        while (running()) {
            if (!port_.sleepUnlessWoken(int(reopenWait_.count())))
                return;
            for (const std::string& path : settings_.reopenPaths) {
                std::error_code error;
                if (!port_.openPort(path, error))
                    continue;
                if (!port_.awaitConnected()) {
                    port_.closePort();
                    if (!running())
                        return;
                    backOff();
                    continue;
                }
                lastFrameAt_ = Clock::now();
                silent_ = false;
                frameSinceRestored_ = false;
                if (hooks_.lineRestored)
                    hooks_.lineRestored();
                return;
            }
        }
    }

    void backOff()
    {
        reopenWait_ =
            std::min(2 * reopenWait_, std::max(settings_.reopenEvery, settings_.reopenEveryAtMost));
    }

    Recording& recording_;
    MeterPort& port_;
    FrameAssembler& assembler_;
    const ReaderHooks& hooks_;
    const ReaderSettings& settings_;
    const ProtocolFamily& family_;
    FamilyFramer framer_;
    const std::chrono::milliseconds silenceAfter_ = silenceAfterFor(family_, settings_);
    // At the speed the port was set to: a meter of two speeds may send at either.
    const std::chrono::milliseconds frameTime_ = frameTimeFor(family_, port_.line().baud);
    const std::chrono::milliseconds answerWait_ = answerWaitFor(family_, port_.line().baud);
    Clock::time_point requestDue_;
    Clock::time_point lastRequestAt_;
    std::array<std::uint8_t, 512> buffer_{};
    Clock::time_point lastFrameAt_;
    bool silent_ = false;
    std::chrono::milliseconds reopenWait_ = settings_.reopenEvery;
    // A frame arrived since the line was last taken back (or first opened).
    bool frameSinceRestored_ = true;
    // The reader sleeps until a frame is whole once it knows the meter's pace.
    FramePacer pacer_{2 * settings_.frameTime, settings_.silenceAfter};
};

} // namespace

std::chrono::milliseconds silenceAfterFor(const ProtocolFamily& family,
                                          const ReaderSettings& settings)
{
    if (family.id == Protocol::Fs9721)
        return settings.silenceAfter;
    return std::max(settings.silenceAfter, 3 * family.slowestPeriod);
}

std::chrono::milliseconds frameTimeFor(const ProtocolFamily& family, std::int32_t baud)
{
    const std::int64_t rate = std::max<std::int32_t>(baud, 1);
    return std::chrono::milliseconds(std::int64_t(family.frameSize) * 10 * 1000 / rate + 15);
}

std::chrono::milliseconds answerWaitFor(const ProtocolFamily& family, std::int32_t baud)
{
    // The answer's own time on the line, and room for the meter to think.
    return std::max(family.pollEvery, frameTimeFor(family, baud) + std::chrono::milliseconds(500));
}

void runFrameReader(Recording& recording, MeterPort& port, FrameAssembler& assembler,
                    const ReaderHooks& hooks, const ReaderSettings& settings)
{
    FrameReader(recording, port, assembler, hooks, settings).run();
}
