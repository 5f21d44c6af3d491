#include "ui/face/keyed_picture.h"

#include <QPainter>

KeyedPicture::KeyedPicture(QWidget* parent) : QWidget(parent)
{
    // No background of its own: keyed-out pixels show what lies behind.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyedPicture::setPicture(const QImage& picture)
{
    picture_ = QPixmap::fromImage(picture);
    mask_ = QBitmap();
}

void KeyedPicture::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    if (mask_.isNull()) {
        // Exactly the transparent colour is left out (for a pixmap, "mask in" makes the
        // colour transparent); every other pixel is drawn as it is.
        mask_ = picture_.createMaskFromColor(transparentColour, Qt::MaskInColor);
    }
    QPixmap keyed = picture_;
    keyed.setMask(mask_);
    QPainter painter(this);
    painter.drawPixmap(0, 0, keyed);
}
