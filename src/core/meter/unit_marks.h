#pragma once

// The unit and prefix annunciators an LCD lights for a measuring function, for
// the families whose frames name a function rather than its segments.

#include "core/meter/mode_index.h"
#include "core/meter/protocol_family.h"

void markUnitOf(LcdDisplay& lcd, ModeIndex mode);
