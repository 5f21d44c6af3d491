#include "core/ports/marked_line_decoder.h"

MarkedLineDecoder::Step MarkedLineDecoder::decode(std::span<const std::uint8_t> raw,
                                                  std::span<std::uint8_t> out)
{
    Step step;
    // Room for two: FF followed by something other than an escape gives both.
    const auto put = [&](std::uint8_t c) { out[step.written++] = c; };
    while (step.consumed < raw.size()) {
        const std::uint8_t byte = raw[step.consumed];
        switch (escape_) {
        case Escape::None:
            if (byte == 0xFF) {
                escape_ = Escape::AfterFF;
            } else {
                if (step.written == out.size())
                    return step;
                put(byte);
            }
            break;
        case Escape::AfterFF:
            if (byte == 0xFF) {
                if (step.written == out.size())
                    return step;
                escape_ = Escape::None;
                put(0xFF);
            } else if (byte == 0x00) {
                escape_ = Escape::AfterFF00;
            } else {
                // Not an escape a marking line sends: both are characters.
                if (out.size() - step.written < 2)
                    return step;
                escape_ = Escape::None;
                put(0xFF);
                put(byte);
            }
            break;
        case Escape::AfterFF00:
            escape_ = Escape::None;
            ++step.consumed;
            step.damaged = true;
            return step;
        }
        ++step.consumed;
    }
    return step;
}
