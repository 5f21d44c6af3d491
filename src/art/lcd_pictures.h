#pragma once

// The pieces of the emulated LCD, each drawn at the size it is given on the
// panel colour: segments and the decimal point in red, annunciators in black.

#include "art/canvas.h"

#include <QImage>
#include <QSize>
#include <QString>

// The panel background: the panel colour only.
QImage drawPanel(QSize size);
// A red bar with pointed ends, upright when taller than wide.
QImage drawSegment(QSize size);
// A red round dot.
QImage drawDecimalPoint(QSize size);
// `text` in black, as large as fits.
QImage drawAnnunciator(QSize size, const QString& text);
// A degree ring and `letter`.
QImage drawDegrees(QSize size, const QString& letter);
// A loudspeaker with sound waves.
QImage drawLoudspeaker(QSize size);
// A diode symbol: triangle and bar.
QImage drawDiode(QSize size);
// A battery outline with a minus and a plus sign.
QImage drawBattery(QSize size);
