#include "ui/common/fixed_splitter.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

FixedSplitter::FixedSplitter(Qt::Orientation orientation, FirstPaneRule rule, QWidget* parent)
    : QWidget(parent), orientation_(orientation), rule_(std::move(rule))
{
}

void FixedSplitter::setPanes(QWidget* first, QWidget* second)
{
    first_ = first;
    second_ = second;
    first_->setParent(this);
    second_->setParent(this);
    layoutPanes();
}

void FixedSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void FixedSplitter::layoutPanes()
{
    if (!first_ || !second_)
        return;
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int extent = horizontal ? width() : height();
    const int across = horizontal ? height() : width();
    const int firstExtent = std::clamp(rule_(extent), 0, extent);
    const int secondStart = std::min(firstExtent + barWidth, extent);
    const int secondExtent = extent - secondStart;
    if (horizontal) {
        first_->setGeometry(0, 0, firstExtent, across);
        second_->setGeometry(secondStart, 0, secondExtent, across);
    } else {
        first_->setGeometry(0, 0, across, firstExtent);
        second_->setGeometry(0, secondStart, across, secondExtent);
    }
}

void FixedSplitter::paintEvent(QPaintEvent*)
{
    // Only the bar: the panes cover the rest.
    if (!first_)
        return;
    QPainter p(this);
    const QPalette pal = palette();
    const QRect bar = orientation_ == Qt::Horizontal
                          ? QRect(first_->width(), 0, barWidth, height())
                          : QRect(0, first_->height(), width(), barWidth);
    p.fillRect(bar, pal.window());
    p.setPen(pal.light().color());
    if (orientation_ == Qt::Horizontal)
        p.drawLine(bar.topLeft(), bar.bottomLeft());
    else
        p.drawLine(bar.topLeft(), bar.topRight());
    p.setPen(pal.dark().color());
    if (orientation_ == Qt::Horizontal)
        p.drawLine(bar.topRight(), bar.bottomRight());
    else
        p.drawLine(bar.bottomLeft(), bar.bottomRight());
}
