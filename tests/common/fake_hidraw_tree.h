#pragma once

// A folder laid out as the kernel lays out hidraw nodes in sysfs, for discovery
// to list: ROOT/sys/class/hidraw/hidrawN leads to the HID device of a USB
// interface of a USB device, with its serial number and port. With the test
// hidraw library preloaded and ORVEX_FAKE_HIDRAW_DIR=ROOT, a program reads this
// in place of /sys/class/hidraw, and opens ROOT/dev/hidrawN as /dev/hidrawN.

#include "core/ports/hid_bridge.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace fake_hidraw_tree {

inline bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Adds (or moves) node `node` for a cable of `id` with `serial` (empty: none) at
// USB port `usbPath` ("1-2", bus 1, port 2). `bus` is the HID bus: 3 is USB.
inline bool addCable(const QString& root, const QString& node, UsbId id, const QString& serial,
                     const QString& usbPath, int bus = 3)
{
    const QString hex = QString::fromStdString(usbIdText(id)).toUpper();
    const QString vendor = hex.left(4);
    const QString product = hex.mid(5);
    const QString usbDevice = root + "/sys/devices/usb/" + usbPath;
    const QString hidDevice = usbDevice + '/' + usbPath + ":1.0/000" + QString::number(bus) + ':' +
                              vendor + ':' + product + ".0001";
    const QString nodeDir = hidDevice + "/hidraw/" + node;
    const QString classDir = root + "/sys/class/hidraw";
    if (!QDir().mkpath(nodeDir) || !QDir().mkpath(classDir) || !QDir().mkpath(root + "/dev"))
        return false;
    const QString dash = usbPath.section('-', 0, 0);
    const QString port = usbPath.section('-', 1);
    bool ok = writeText(hidDevice + "/uevent",
                        QStringLiteral("DRIVER=hid-generic\nHID_ID=%1:0000%2:0000%3\n"
                                       "HID_NAME=simulated\nHID_UNIQ=%4\n")
                            .arg(bus, 4, 10, QLatin1Char('0'))
                            .arg(vendor, product, serial)) &&
              writeText(usbDevice + "/busnum", dash + '\n') &&
              writeText(usbDevice + "/devpath", port + '\n');
    if (!serial.isEmpty())
        ok = ok && writeText(usbDevice + "/serial", serial + '\n');
    QFile::remove(classDir + '/' + node);
    QFile::remove(nodeDir + "/device");
    return ok && QFile::link(nodeDir, classDir + '/' + node) &&
           QFile::link(hidDevice, nodeDir + "/device");
}

// Takes the node out of the list, as the kernel does at an unplug.
inline void removeCable(const QString& root, const QString& node)
{
    QFile::remove(root + "/sys/class/hidraw/" + node);
}

inline QString classDir(const QString& root)
{
    return root + "/sys/class/hidraw";
}

} // namespace fake_hidraw_tree
