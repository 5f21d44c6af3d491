#pragma once

// The analogue needle dial beside the front panel.

#include "link/frame_decoder.h"

#include <QWidget>

#include <cstdint>

class Cpanel : public QWidget {
    Q_OBJECT

public:
    explicit Cpanel(QWidget* parent = nullptr) : QWidget(parent) {}

    // Picks the scale for a reading.
    void chooseRange(double /*value*/, ModeIndex /*mode*/) {}
    // Draws the scale and the needle for dialRange and dialValue.
    void drawDial() {}

    // 1 while the dial repaints: a sample arriving then does not move the needle.
    int drawing = 0;
    std::uint16_t dialRange = 0;
    double dialValue = 0.0;
};
