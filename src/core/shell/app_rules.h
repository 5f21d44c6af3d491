#pragma once

// Start-up and window rules of the application shell, as pure functions.

#include <QSize>
#include <QString>
#include <QStringList>

// The main window's fixed size: 930 x 580 on a screen wider than 800 pixels, else 800 x 580.
QSize mainWindowSize(int screenWidth);

// The port to use at start-up: the first listed port with a name, else "COM0".
QString firstUsablePort(const QStringList& listedPorts);

// The device a port name stands for. A name with a '/' in it is a path and is used
// as given (a relative one from the working directory: "./meter" stays "./meter");
// a bare name such as ttyUSB0 is looked up under /dev.
QString devicePathFor(const QString& portName);

// Status-bar text of the port pane: "ttyUSB0,2400,N,8,1", or "NO PORT" for an
// empty name (the port settings found no port).
QString portStatusText(const QString& portName);
