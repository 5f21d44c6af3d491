#pragma once

// The analogue dial's faces: a white field, the red arc the needle's tip runs
// on, blue ticks, the scale numbers and the hub, all placed about the needle's
// pivot (core/dial_geometry.h), with a teal minus and plus in the top corners.

#include <QImage>
#include <QSize>

struct DialMarks {
    int step;      // between numbers, in tenths
    int count;     // numbers on each side of the zero
    int subdivide; // minor intervals between two numbers
};

QImage drawDialFace(QSize size, DialMarks marks);
