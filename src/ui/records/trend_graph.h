#pragma once

// The trend graph: the current run of one measuring function, one sample a pixel
// column, against a scale chosen from the run's extremes. It follows the newest
// sample by itself while the port runs and can be scrolled back by hand when it
// is stopped. What it shows is computed by the core's trend geometry; this view
// only paints it, on screen and into the exported picture alike.

#include "core/geometry/trend_geometry.h"
#include "core/meter/frame_decoder.h"

#include <QFont>
#include <QImage>
#include <QWidget>

class QPainter;
class QScrollBar;
class SampleStore;

class TrendGraph : public QWidget {
    Q_OBJECT

public:
    // The scroll bar's band under the drawing area; the exported picture is the
    // window less this band.
    static constexpr int ScrollBarHeight = 20;

    explicit TrendGraph(const SampleStore& store, QWidget* parent = nullptr);

    // Draws the whole drawing area (window width x (window height - ScrollBarHeight)).
    void paint(QPainter& painter) const;
    // The graph drawn afresh into a picture of the drawing area.
    QImage renderForExport() const;

    // What paint draws now.
    TrendPicture picture() const;
    QSize clientSize() const;
    int scrollPosition() const { return scrollPosition_; }
    QScrollBar* scrollBar() const { return scrollBar_; }

public slots:
    // After each shown sample, with the run's extremes; and after Reset with mode 0.
    void updateGraph(ModeIndex mode, double maxValue, double minValue);
    // While the port runs, the graph scrolls itself and the user's scrolling is undone.
    void setPortRunning(bool running);

signals:
    // "X = 12, Y = 0.250" for the pointer's position, for the status bar.
    void pointerReadout(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // With the focus (F6), the arrows, Page Up/Down, Home and End scroll the graph.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onScrolled(int value);
    void fitScrollBar();
    void setScrollPosition(int position);

    const SampleStore& store_;
    QScrollBar* scrollBar_ = nullptr;
    QFont scaleFont_;
    QFont timeFont_;
    ModeIndex mode_ = 0;
    double maxValue_ = 0.0;
    double minValue_ = 0.0;
    int scrollPosition_ = 0;
    bool portRunning_ = false;
    bool followingNewest_ = false; // the graph itself is moving the scroll bar
};
