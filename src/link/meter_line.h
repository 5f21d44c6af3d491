#pragma once

#include "core/meter/line_settings.h"

#include <vector>

#include <termios.h>

// A meter's line: `line`'s speed and character shape, raw, no flow control, modem
// lines ignored. Reads are driven by poll(), so the driver never waits by itself
// (VMIN = VTIME = 0). Parity is not checked: a family masks its parity bit off.
// With `markErrors` a character received with a framing or parity error arrives
// as 0xFF 0x00 and the character (and a real 0xFF as 0xFF 0xFF), so that a
// listener sees a wrong speed. Everything else in `settings` is kept. False, and
// `settings` untouched, for a speed the line table does not know: none is put in
// its place.
bool makeMeterLine(termios& settings, const LineSettings& line = LineSettings{},
                   bool markErrors = false);

// The termios speed for a baud rate, or B0 for one the line cannot take.
speed_t speedForBaud(int baud);
// The baud rate of a termios speed, or 0.
int baudForSpeed(speed_t speed);
// Every speed the line table knows, slowest first.
std::vector<int> lineBauds();
