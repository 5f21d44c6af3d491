#pragma once

// A frame in the highlight colour around the control that has the keyboard focus,
// drawn over it. The style draws a faint one for buttons and none at all for an
// empty list, the graph or the dial; this one looks the same on every control.
// It shows once the keyboard has moved the focus (Tab, F6), as the styles' own
// indicators do, so a window used with the mouse alone looks as it always has.

#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int Thickness = 2;

    // Rings the focused controls inside `scope` (never `scope` itself).
    explicit FocusRing(QWidget* scope);

    // The control ringed now; null when the ring is hidden.
    QWidget* target() const { return isVisible() ? target_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focused);
    void place();

    QPointer<QWidget> scope_;
    QPointer<QWidget> target_;
};
