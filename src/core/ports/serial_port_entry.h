#pragma once

#include <QString>

// One serial port as the system knows it. Only `name` is required; the rest is
// whatever discovery could learn, shown to tell two adapters apart.
struct SerialPortEntry {
    QString name;        // what the port list shows and portName keeps: "ttyUSB0"
    QString devicePath;  // the device node: "/dev/ttyUSB0"
    QString byIdPath;    // its stable name under /dev/serial/by-id, if any
    QString description; // the adapter's description and maker, if known

    friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};
