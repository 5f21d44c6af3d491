#pragma once

// A picture control that draws its picture with one colour keyed out, so that
// only the lit shape of a segment or annunciator covers what lies behind it.

#include "core/picture_id.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class KeyedPicture : public QWidget {
    Q_OBJECT

public:
    explicit KeyedPicture(QWidget* parent = nullptr);

    // Configuration by the owner.
    PictureId pictureId = PictureId::None;
    QColor transparentColour{0, 128, 128};
    void setPicture(const QImage& picture);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    // Built at the first paint from the transparent colour, then kept.
    QBitmap mask_;
};
