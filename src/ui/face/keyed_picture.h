#pragma once

// A picture control that draws its picture with one colour keyed out, so that
// only the lit shape of a segment or annunciator covers what lies behind it.
// Going out, it draws nothing and stays where it is: hiding and showing a widget
// asks the display server where the pointer is, a round trip per segment.

#include "core/meter/picture_id.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class KeyedPicture : public QWidget {
    Q_OBJECT

public:
    explicit KeyedPicture(QWidget* parent = nullptr);

    // Configuration by the owner.
    PictureId pictureId = PictureId::None;
    QColor transparentColour{0, 128, 128};
    // Shares the image (the picture table keeps it anyway).
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Lit (the default) draws the picture; out draws nothing. Repaints only on a change.
    void setLit(bool lit);
    bool isLit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    // The picture with the transparent colour's pixels cleared, made at the first
    // paint (for the colour of then) and kept.
    QImage keyed_;
    QRgb keyedFor_ = 0;
    bool lit_ = true;
};
