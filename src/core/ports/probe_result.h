#pragma once

// What listening on one port for a while found out.

#include "core/meter/frame_decoder.h"
#include "core/meter/line_settings.h"
#include "core/meter/protocol_family.h"

#include <QString>

#include <system_error>

struct ProbeResult {
    enum class Outcome {
        MeterFound, // a family was heard: `reading` is what its meter showed
        NoFrame,    // bytes arrived, but never a valid frame (another device, another speed)
        Silent,     // not a byte
        Failed,     // the port could not be opened or read: `failure` says why
    };
    QString path; // the device listened on, as it was asked for
    Outcome outcome = Outcome::Silent;
    MeterReading reading;
    QString failure;
    std::error_code error; // why the port could not be opened, when that failed
    // The family heard and the line it was heard on, when a meter was found.
    Protocol protocol = DefaultProtocol;
    LineSettings line;
    // Bytes arrived with framing errors: a speed no listened family sends at.
    bool garbled = false;
    // How the meter was reached when not through a plain serial port:
    // "via HID cable 1a86:e008"; empty otherwise.
    QString via;
};
