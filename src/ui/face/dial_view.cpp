#include "ui/face/dial_view.h"

#include "art/picture_catalogue.h"
#include "art/picture_table.h"
#include "core/geometry/dial_geometry.h"

#include <QPainter>

DialView::DialView(const PictureTable& pictures, QWidget* parent)
    : QWidget(parent), pictures_(pictures)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DialView::chooseRange(double value, ModeIndex mode)
{
    dialRange = chooseDialRange(value, mode);
}

void DialView::showReading(const MeterReading& reading)
{
    if (drawing != 0)
        return;
    dialValue = reading.value;
    chooseRange(reading.value, reading.mode);
    drawDial();
}

void DialView::resetDial()
{
    dialValue = 0.0;
    dialRange = 0;
    drawDial();
}

void DialView::drawDial()
{
    needleEnd = ::needleEnd(dialRange, dialValue);
    // In the event loop's next paint, with the list, the graph and MAX/MIN of the
    // same sample: one pass, one flush to the display.
    update();
}

void DialView::paintEvent(QPaintEvent*)
{
    ++drawing; // a count, so that repaints inside a repaint keep it raised
    const std::uint16_t range = dialRange < DialRangeCount ? dialRange : 0;
    needleEnd = ::needleEnd(range, dialValue);

    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const PictureId faceId = DialScaleTable[range].scalePicture;
    if (faceId != faceId_) {
        // The old face goes first: its memory takes the new one rather than the
        // two being held at once, which would leave the heap a face larger.
        face_ = QImage();
        face_ = pictures_.contains(faceId) ? pictures_.picture(faceId) : drawPicture(faceId);
        faceId_ = faceId;
    }
    p.drawImage(0, 0, face_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(NeedlePivot, needleEnd);
    --drawing;
}
