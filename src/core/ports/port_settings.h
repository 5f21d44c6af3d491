#pragma once

#include "core/ports/meter_choice.h"

#include <QString>

#include <cstdint>

// The settings of one run: nothing is kept between runs.
struct PortSettings {
    QString portName = QStringLiteral("COM0");
    std::uint16_t portIndex = 0;
    std::uint16_t samplingRate = 120; // samples a minute, 1..120
    MeterChoice meter;                // the 14-byte segment family unless chosen
};
