#pragma once

// How a meter's serial line is set: speed, character shape and the levels the
// host holds its modem lines at (an opto-isolated cable takes its power from them).

#include <QString>

#include <cstdint>
#include <span>

enum class Parity : char { None = 'N', Odd = 'O', Even = 'E' };

struct LineSettings {
    std::int32_t baud = 2400;
    std::uint8_t dataBits = 8;
    Parity parity = Parity::None;
    std::uint8_t stopBits = 1;
    bool dtr = false; // true: held active (high)
    bool rts = false;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// "19200 7O1": as --find and --list-protocols print a line.
QString lineShapeText(const LineSettings& line);

// "ttyUSB0,19200,O,7,1": as the status bar shows a port on its line.
QString portLineText(const QString& portName, const LineSettings& line);

// A 7-bit character read on a path that delivers 8 bits (an 8N1 bridge, a
// network server, some USB-serial adapters) carries its parity or a stop bit in
// bit 7: cleared here when the line is 7-bit, so the meter's characters remain.
void clearBitSevenOfSevenBitLine(std::span<std::uint8_t> chars, std::uint8_t dataBits);
