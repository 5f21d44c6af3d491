#pragma once

// The pieces of the emulated LCD, each drawn at the size it is given on the
// panel colour: segments and the decimal point in red, annunciators in black.

#include "art/canvas.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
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

// How a sign's text is sized: as large as fits its box, height first, the
// glyphs rendered hinted and measured rather than scaled as outlines, so stems
// and bars stay on whole pixels; a horizontal stretch (70 to 125 percent) lets
// a word fill a box of a different aspect than the font's.
struct FittedText {
    QFont font;
    QPoint baseline; // where to draw the text so its ink is centred in the box
};
// The face every sign is lettered in, before it is sized.
QFont signFont();
// Where `text` puts ink when drawn at the origin's baseline in `font`.
QRect textInkBounds(const QString& text, const QFont& font);
// The font and baseline that fit `text` to `box`.
FittedText fitText(const QString& text, const QSize& box);
