#pragma once

// Fonts asked for by their character cell, as the views' layouts count in pixels:
// a line height and, where labels are placed by a fixed pitch, an average
// character width.

#include <QFont>
#include <QString>

inline constexpr char ViewFontFamily[] = "DejaVu Sans"; // has Ω ℃ ℉

// The largest size of `family` whose line fits `cellHeight` pixels, narrowed or
// widened to `averageCharWidth` pixels a character when that is not 0.
QFont cellFont(const QString& family, int cellHeight, int averageCharWidth = 0);
