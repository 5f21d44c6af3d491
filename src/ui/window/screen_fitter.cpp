#include "ui/window/screen_fitter.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

namespace {

// Where a window `length` long starts so that it lies within `extent` from
// `start`, moved as little as it can; at `start` when it is longer.
int inside(int at, int start, int extent, int length)
{
    return std::clamp(at, start, std::max(start, start + extent - length));
}

} // namespace

ScreenFitter::ScreenFitter(QMainWindow& window) : QObject(&window), window_(window)
{
    // The sizes a small screen's scroll area keeps the views at.
    normalSize_ = window_.size();
    window_.layout()->activate();
    normalContentSize_ = window_.centralWidget()->size();

    // The focus a window gets when it is activated (none before) leaves the
    // views where the user scrolled them.
    connect(qApp, &QApplication::focusChanged, this, &ScreenFitter::followFocus);
}

void ScreenFitter::setAvailableArea(const QRect& area)
{
    availableArea_ = area;
    if (window_.isVisible())
        fit();
}

QRect ScreenFitter::availableArea() const
{
    if (!availableArea_.isNull())
        return availableArea_;
    const QScreen* shownOn = window_.screen();
    return shownOn ? shownOn->availableGeometry() : QRect();
}

void ScreenFitter::fit()
{
    // Checked before the window maps (its size alone) and again once the desktop
    // has framed it.
    if (!window_.isVisible())
        return;
    const QRect area = availableArea();
    const QSize frame = window_.frameGeometry().size();
    if (area.isEmpty() || (frame.width() <= area.width() && frame.height() <= area.height()))
        return;
    if (!scrollArea_) {
        // The views keep their size and scroll; the menu and the status bar stay in view.
        QWidget* views = window_.takeCentralWidget();
        views->setMinimumSize(normalContentSize_);
        scrollArea_ = new QScrollArea;
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setFocusPolicy(Qt::NoFocus); // not a stop of its own for Tab
        scrollArea_->setWidgetResizable(true);
        scrollArea_->setWidget(views);
        window_.setCentralWidget(scrollArea_);
        window_.setMinimumSize(QSize(0, 0));
    }
    // Room for the scroll bars where the area has it: a window short of height
    // alone then scrolls only up and down.
    const int bar = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollArea_);
    const QSize largest = normalSize_ + QSize(bar, bar);
    window_.setMaximumSize(largest);
    const QSize decorations = frame - window_.size();
    const QSize fitted = largest.boundedTo(area.size() - decorations);
    window_.resize(fitted);
    const QSize framed = fitted + decorations;
    window_.move(inside(window_.pos().x(), area.left(), area.width(), framed.width()),
                 inside(window_.pos().y(), area.top(), area.height(), framed.height()));
}

void ScreenFitter::followFocus(QWidget* old, QWidget* now)
{
    // On a small screen the scroll area follows the keyboard.
    if (!scrollArea_ || !old || !now || !scrollArea_->widget()->isAncestorOf(now))
        return;
    // The whole control, not only a box's text cursor (what ensureWidgetVisible shows).
    const QRect shown(now->mapTo(scrollArea_->widget(), QPoint(0, 0)), now->size());
    scrollArea_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 1,
                               shown.height() / 2 + 1);
}
