#pragma once

// Keeps a fixed-size main window on a screen smaller than it (a 7-inch 800x480
// panel, 1024x600 under a desktop panel): the views keep their size and scroll,
// the menu and the status bar stay in view, and the view follows the focus.

#include <QObject>
#include <QRect>
#include <QSize>

class QMainWindow;
class QScrollArea;
class QWidget;

class ScreenFitter : public QObject {
    Q_OBJECT

public:
    // `window` with its views in place, at its fixed size; it must outlive the fitter.
    explicit ScreenFitter(QMainWindow& window);

    // The area of the desktop the window must fit in; by default (a null rect) the
    // available area of the screen it is on.
    void setAvailableArea(const QRect& area);
    // Fits the window to the area if it does not fit: called when it is shown,
    // moved or resized (a title bar can push a window that fitted off the screen).
    void fit();

private:
    QRect availableArea() const;
    void followFocus(QWidget* old, QWidget* now);

    QMainWindow& window_;
    QScrollArea* scrollArea_ = nullptr;
    QRect availableArea_;
    QSize normalSize_;        // the fixed size on a screen it fits
    QSize normalContentSize_; // the views' size then
};
