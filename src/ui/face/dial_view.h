#pragma once

// The analogue needle dial: the printed scale of the current range and a red
// needle for the current value.

#include "core/meter/frame_decoder.h"
#include "core/meter/picture_id.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

class PictureTable;

class DialView : public QWidget {
    Q_OBJECT

public:
    explicit DialView(const PictureTable& pictures, QWidget* parent = nullptr);

    // Picks the range (and so the scale) for a reading.
    void chooseRange(double value, ModeIndex mode);
    // Shows the scale and the needle for dialRange and dialValue (at the next paint).
    void drawDial();

public slots:
    // A recorded reading moves the needle, unless the dial is repainting just then.
    void showReading(const MeterReading& reading);
    // Reset: range 0, needle upright.
    void resetDial();

public:
    // Non-zero while the dial repaints: a sample arriving then does not move the needle.
    int drawing = 0;
    std::uint16_t dialRange = 0;
    double dialValue = 0.0;
    QPoint needleEnd{205, 6};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PictureTable& pictures_;
    // The face shown: the table's, or drawn here when the table leaves faces out.
    PictureId faceId_ = PictureId::None;
    QImage face_;
};
