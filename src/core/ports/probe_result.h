#pragma once

// What listening on one port for a while found out.

#include "core/meter/frame_decoder.h"

#include <QString>

struct ProbeResult {
    enum class Outcome {
        MeterFound, // a valid frame arrived: `reading` is what it showed
        NoFrame,    // bytes arrived, but never a valid frame (another device, another speed)
        Silent,     // not a byte
        Failed,     // the port could not be opened or read: `failure` says why
    };
    QString path; // the device listened on, as it was asked for
    Outcome outcome = Outcome::Silent;
    MeterReading reading;
    QString failure;
};
