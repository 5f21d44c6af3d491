#pragma once

#include <termios.h>

// The meter's line: 2400 baud, 8N1, raw, no flow control, modem lines ignored.
// Reads are driven by poll(), so the driver never waits by itself (VMIN = VTIME = 0).
// Everything else in `settings` (the fields this does not name) is kept.
void makeMeterLine(termios& settings);
