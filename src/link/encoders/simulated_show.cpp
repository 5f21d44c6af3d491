#include "link/encoders/simulated_show.h"

#include <bit>

std::vector<std::uint8_t> encodeFamilyFrame(Protocol protocol, const SimulatedShow& show)
{
    switch (protocol) {
    case Protocol::Fs9721:
        return encodeFs9721Frame(show);
    case Protocol::Dtm0660:
        return encodeDtm0660Frame(show);
    case Protocol::Fs9922:
        return encodeFs9922Frame(show);
    case Protocol::Ascii11:
        return encodeAscii11Frame(show);
    case Protocol::Es519xx:
        return encodeEs519xxFrame(show);
    case Protocol::Ascii14Polled:
        return encodeAscii14PolledAnswer(show);
    }
    return {};
}

void addOddParity(std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t& b : bytes) {
        const std::uint8_t low = b & 0x7F;
        b = std::popcount(unsigned(low)) % 2 == 0 ? std::uint8_t(low | 0x80) : low;
    }
}
