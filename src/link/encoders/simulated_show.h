#pragma once

// What the simulated meter shows, in any family's terms, and the frame each
// family sends for it. Every encoder is written from its family's wiring, apart
// from the decoders, so that the tests hold each decoder against an independent
// oracle.

#include "core/meter/mode_index.h"
#include "core/meter/protocol_family.h"

#include <cstdint>
#include <vector>

struct SimulatedShow {
    double value = 0.0; // in the function's unit
    int decimals = 0;   // digits after the point
    ModeIndex mode = Mode::DcVolt;
    bool overload = false; // the display shows its overload sign instead of digits
    bool autoRange = true;
    bool hold = false;
};

// The bytes the family's meter sends for `show` (one frame, or one doubled
// packet where the family sends each twice); empty when the family cannot show
// that function. Bit 7 carries odd parity for the families that send 7O1.
std::vector<std::uint8_t> encodeFamilyFrame(Protocol protocol, const SimulatedShow& show);

std::vector<std::uint8_t> encodeFs9721Frame(const SimulatedShow& show);
std::vector<std::uint8_t> encodeDtm0660Frame(const SimulatedShow& show);
std::vector<std::uint8_t> encodeFs9922Frame(const SimulatedShow& show);
std::vector<std::uint8_t> encodeAscii11Frame(const SimulatedShow& show);
std::vector<std::uint8_t> encodeEs519xxFrame(const SimulatedShow& show); // the 14-byte form
// The 11-byte form (four digits), as its meters send it: twice, back to back.
std::vector<std::uint8_t> encodeEs519xxDoubledPacket(const SimulatedShow& show);
std::vector<std::uint8_t> encodeAscii14PolledAnswer(const SimulatedShow& show);

// Sets bit 7 of each byte so that the 8 bits have odd parity (7O1 seen at 8N1).
void addOddParity(std::vector<std::uint8_t>& bytes);
