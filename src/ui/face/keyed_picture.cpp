#include "ui/face/keyed_picture.h"

#include <QPainter>

namespace {

// Exactly the key's pixels become transparent; every other pixel stays as it is,
// opaque.
QImage keyOut(const QImage& picture, QRgb key)
{
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb opaqueKey = key | 0xff000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (line[x] == opaqueKey)
                line[x] = 0;
        }
    }
    return keyed;
}

} // namespace

KeyedPicture::KeyedPicture(QWidget* parent) : QWidget(parent)
{
    // No background of its own: keyed-out pixels show what lies behind.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyedPicture::setPicture(const QImage& picture)
{
    picture_ = picture;
    keyed_ = QImage();
}

void KeyedPicture::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void KeyedPicture::paintEvent(QPaintEvent*)
{
    if (!lit_ || picture_.isNull())
        return;
    const QRgb key = transparentColour.rgb();
    if (keyed_.isNull() || keyedFor_ != key) {
        keyed_ = keyOut(picture_, key);
        keyedFor_ = key;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, keyed_);
}
