#include "ui/common/focus_frame.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

void paintFocusFrame(QPainter& painter, const QWidget& widget)
{
    if (!widget.hasFocus())
        return;
    constexpr int Width = 2;
    const QRect r = widget.rect();
    const QColor colour = widget.palette().color(QPalette::Active, QPalette::Highlight);
    painter.save();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), Width), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - Width + 1, r.width(), Width), colour);
    painter.fillRect(QRect(r.left(), r.top(), Width, r.height()), colour);
    painter.fillRect(QRect(r.right() - Width + 1, r.top(), Width, r.height()), colour);
    painter.restore();
}
