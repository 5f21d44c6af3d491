#include "link/frame_reader.h"

#include "core/meter/frame_pacer.h"
#include "link/serial_port.h"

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
    FrameReader(Recording& recording, SerialPort& port, FrameAssembler& assembler,
                const ReaderHooks& hooks, const ReaderSettings& settings)
        : recording_(recording), port_(port), assembler_(assembler), hooks_(hooks),
          settings_(settings)
    {
    }

    void run()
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

private:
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
        const SerialPort::Wait wait = port_.waitReadable(timeout);
        const auto readableAt = Clock::now();
        switch (wait) {
        case SerialPort::Wait::Woken: // only Stop wakes the port, after lowering running
            break;
        case SerialPort::Wait::TimedOut:
            pacer_.losePhase();
            noticeSilence();
            break;
        case SerialPort::Wait::HungUp:
            pacer_.losePhase();
            reconnect();
            break;
        case SerialPort::Wait::Readable: {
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
        lastFrameAt_ = Clock::now();
        if (silent_) {
            silent_ = false;
            if (hooks_.silence)
                hooks_.silence(false);
        }
        if (hooks_.frameSink)
            hooks_.frameSink(frame);

        // The panel shows whatever the meter sent; only a frame whose digits the
        // meter could have shown becomes the sample. The newest one waits for the
        // slot, stamped when it arrived: the row shows what the meter showed then.
        const std::optional<MeterReading> reading = readingFromFrame(frame);
        if (!reading)
            return;
        const TakenSample sample{*reading, hooks_.clock()};
        if (recording_.pending.replace(sample) && hooks_.sampleTaken)
            hooks_.sampleTaken();
    }

    void noticeSilence()
    {
        if (silent_ || Clock::now() - lastFrameAt_ < settings_.silenceAfter)
            return;
        silent_ = true;
        if (hooks_.silence)
            hooks_.silence(true);
    }

    // Lets go of the vanished device at once, then tries to open it again every
    // reopenEvery until it is back or Stop comes.
    void reconnect()
    {
        const std::string reason = port_.lineLostReason();
        pacer_.losePhase();
        port_.closePort();
        assembler_.reset();
        if (hooks_.lineLost)
            hooks_.lineLost(reason);
        while (running()) {
            if (!port_.sleepUnlessWoken(int(settings_.reopenEvery.count())))
                return;
            for (const std::string& path : settings_.reopenPaths) {
                std::error_code error;
                if (!port_.openPort(path, error))
                    continue;
                lastFrameAt_ = Clock::now();
                silent_ = false;
                if (hooks_.lineRestored)
                    hooks_.lineRestored();
                return;
            }
        }
    }

    Recording& recording_;
    SerialPort& port_;
    FrameAssembler& assembler_;
    const ReaderHooks& hooks_;
    const ReaderSettings& settings_;
    std::array<std::uint8_t, 512> buffer_{};
    Clock::time_point lastFrameAt_;
    bool silent_ = false;
    // The reader sleeps until a frame is whole once it knows the meter's pace.
    FramePacer pacer_{2 * settings_.frameTime, settings_.silenceAfter};
};

} // namespace

void runFrameReader(Recording& recording, SerialPort& port, FrameAssembler& assembler,
                    const ReaderHooks& hooks, const ReaderSettings& settings)
{
    FrameReader(recording, port, assembler, hooks, settings).run();
}
