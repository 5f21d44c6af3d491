#include "ui/window/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

FocusRing::FocusRing(QWidget* scope) : QWidget(scope), scope_(scope)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the control
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusRing::follow(QWidget* focused)
{
    if (target_)
        target_->removeEventFilter(this);
    target_ = nullptr;
    const bool keyboard = focused && focused->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (!keyboard || !scope_ || !scope_->isAncestorOf(focused) || !focused->parentWidget()) {
        hide();
        return;
    }
    // A sibling stacked over the control rather than its child: the ring never
    // goes with a control that is deleted, and the control's parent clips it.
    target_ = focused;
    target_->installEventFilter(this);
    if (parentWidget() != focused->parentWidget())
        setParent(focused->parentWidget());
    place();
}

void FocusRing::place()
{
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    const QRect area = target_->geometry();
    setGeometry(area);
    const QRect inner = rect().adjusted(Thickness, Thickness, -Thickness, -Thickness);
    setMask(QRegion(rect()).subtracted(QRegion(inner)));
    raise();
    show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
}
