#pragma once

// Each family's constant, defined in its own file beside this one.

#include "core/meter/protocol_family.h"

const ProtocolFamily& fs9721Family();
const ProtocolFamily& dtm0660Family();
const ProtocolFamily& fs9922Family();
const ProtocolFamily& ascii11Family();
const ProtocolFamily& es519xxFamily();
const ProtocolFamily& ascii14PolledFamily();
