#include "core/broker/mqtt_packet_scanner.h"

#include <algorithm>

namespace {

// The remaining length is 1 to 4 bytes, 7 bits each, low bits first; the top
// bit says another byte follows.
constexpr std::uint32_t MostLengthBytes = 4;
constexpr unsigned char MoreFollows = 0x80;
constexpr unsigned char LengthBits = 0x7F;

} // namespace

MqttPacketScanner::MqttPacketScanner(std::uint32_t largestPacket) : largest_(largestPacket) {}

bool MqttPacketScanner::take(const unsigned char* data, std::size_t size)
{
    std::size_t at = 0;
    while (!refused_ && at < size) {
        switch (part_) {
        case Part::Type:
            ++at;
            part_ = Part::Length;
            length_ = 0;
            lengthBytes_ = 0;
            break;
        case Part::Length: {
            const unsigned char byte = data[at++];
            length_ |= std::uint32_t(byte & LengthBits) << (7 * lengthBytes_);
            ++lengthBytes_;
            if (byte & MoreFollows) {
                if (lengthBytes_ == MostLengthBytes)
                    refused_ = true; // a fifth length byte: not MQTT
                break;
            }
            // The whole packet: the type byte, the length bytes, the body.
            if (std::uint64_t(1) + lengthBytes_ + length_ > largest_) {
                refused_ = true;
                break;
            }
            bodyLeft_ = length_;
            part_ = bodyLeft_ ? Part::Body : Part::Type;
            break;
        }
        case Part::Body: {
            const auto step = std::uint32_t(std::min<std::size_t>(bodyLeft_, size - at));
            at += step;
            bodyLeft_ -= step;
            if (bodyLeft_ == 0)
                part_ = Part::Type;
            break;
        }
        }
    }
    return !refused_;
}
