#include "link/frame_reader.h"

#include "link/serial_port.h"

#include <chrono>
#include <thread>

void runFrameReader(Recording& recording, SerialPort& port, FrameAssembler& assembler,
                    const ReaderHooks& hooks)
{
    using namespace std::chrono_literals;
    assembler.reset();

    while (recording.running.load(std::memory_order_acquire) != 0) {
        std::this_thread::sleep_for(10ms);
        if (recording.paused.load(std::memory_order_acquire) != 0)
            continue; // bytes wait in the port; the frame begun continues later

        const std::size_t wanted = assembler.bytesWanted();
        const long received = port.readBytes(assembler.writePosition(), wanted);
        if (hooks.readTrace)
            hooks.readTrace(wanted, received);
        if (received <= 0)
            continue;

        if (assembler.commit(static_cast<std::size_t>(received)) !=
            FrameAssembler::Outcome::Accepted)
            continue;

        const ReadingFrame& frame = assembler.frame();
        recording.segmentsChanged.store(1, std::memory_order_release);
        if (hooks.frameSink)
            hooks.frameSink(frame);

        if (recording.sampleReady.load(std::memory_order_acquire) == 0) {
            decodeDigits(frame, recording.reading);
            classifyMode(frame, recording.reading);
            recording.store.appendSample(recording.reading.value, hooks.clock());
            recording.sampleReady.store(1, std::memory_order_release);
        }
        std::this_thread::sleep_for(5ms);
    }
}
