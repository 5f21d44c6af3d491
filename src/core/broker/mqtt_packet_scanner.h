#pragma once

// Follows the packets in the byte stream a broker sends, from its first byte,
// and says when one announces more than a publisher takes. It reads only each
// packet's fixed header (its type and remaining length), so a packet too large
// is refused before a byte of its body is passed on.

#include <cstddef>
#include <cstdint>

class MqttPacketScanner {
public:
    // `largestPacket`: the most bytes a whole packet (header included) may have,
    // as MQTT 5's Maximum Packet Size counts them.
    explicit MqttPacketScanner(std::uint32_t largestPacket);

    // The next `size` bytes of the stream. False once a packet is too large or
    // its length field is malformed; every later call is false too.
    bool take(const unsigned char* data, std::size_t size);

private:
    enum class Part { Type, Length, Body };

    const std::uint32_t largest_;
    Part part_ = Part::Type;
    std::uint32_t length_ = 0;      // the remaining length read so far
    std::uint32_t lengthBytes_ = 0; // how many bytes of it
    std::uint32_t bodyLeft_ = 0;
    bool refused_ = false;
};
