#pragma once

// A file name as Linux has it: bytes, not necessarily UTF-8. Names given on the
// command line stay bytes until open(); only what is shown is made text.

#include <QByteArray>
#include <QString>

// The name for a message: valid UTF-8 as it is, every other byte as \xHH, and a
// backslash as \\ where it would otherwise read as such an escape.
QString displayPath(const QByteArray& path);

// "/dev/" + name for a bare name; the path itself when it holds a '/', and a
// name with a scheme ("hid:usb-1-2") as it is.
QByteArray devicePathBytes(const QByteArray& nameOrPath);
