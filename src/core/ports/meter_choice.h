#pragma once

// The meter PORT SET is told to read: one family at one of its speeds, or Auto
// (the family is found by listening on the port at Start).

#include "core/meter/line_settings.h"
#include "core/meter/protocol_family.h"

#include <QString>

#include <cstdint>
#include <vector>

struct MeterChoice {
    bool automatic = false;
    Protocol protocol = DefaultProtocol;
    std::int32_t baud = 0; // 0: the family's own (the first of its speeds)

    friend bool operator==(const MeterChoice&, const MeterChoice&) = default;
};

// What PORT SET offers, in order: every family at each of its speeds, the
// default first, then Auto.
std::vector<MeterChoice> meterChoices();

// "fs9721, 2400 8N1 \u2014 14-byte LCD segment frames"; "Auto \u2014 found at Start".
QString meterChoiceText(const MeterChoice& choice);

// The line Start sets for a family chosen by hand: the family's, at the chosen speed.
LineSettings meterChoiceLine(const MeterChoice& choice);

// Status pane 2: the port with the line Start sets ("ttyUSB0,19200,O,7,1"), with
// "auto" for a line not yet found, or "NO PORT".
QString portPaneText(const QString& portName, const MeterChoice& choice);
