#pragma once

// The front panel: the emulated meter display, the Start, Stop, Reset and Exit
// buttons and the MAX/MIN boxes. A view: it shows what the session reports and
// asks for what its buttons mean; it owns no port and no thread.

#include "core/geometry/panel_layout.h"
#include "core/meter/frame_decoder.h"
#include "core/meter/indicator_table.h"
#include "core/meter/meter_frame.h"
#include "core/meter/segment_panel.h"
#include "core/record/max_min.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class KeyedPicture;
class LcdExtras;
class PictureTable;

class FrontPanel : public QWidget {
    Q_OBJECT

public:
    // The layout is wide on a screen wider than 800 pixels, narrow otherwise.
    FrontPanel(const PictureTable& pictures, int screenWidth, QWidget* parent = nullptr);

    QPushButton* startButton() const { return startButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* resetButton() const { return resetButton_; }
    QPushButton* exitButton() const { return exitButton_; }
    QLineEdit* maxValueBox() const { return maxValueBox_; }
    QLineEdit* maxTimeBox() const { return maxTimeBox_; }
    QLineEdit* minValueBox() const { return minValueBox_; }
    QLineEdit* minTimeBox() const { return minTimeBox_; }
    // The indicator of IndicatorTable entry `index`; null for a bit without one.
    KeyedPicture* indicator(int index) const { return indicators_[std::size_t(index)]; }
    const ReadingFrame& previousFrame() const { return segments_.previousFrame(); }
    // The fifth digit and the marks drawn beside the segment pictures.
    LcdExtras* extras() const { return extras_; }

public slots:
    // Applies one accepted frame to the display: only the indicators whose bit
    // changed repaint; a frame that changes none repaints nothing.
    void updateSegments(const ReadingFrame& frame);
    // Applies a frame of any family but the 14-byte segment one (whose frames come
    // through updateSegments): its display, in the same pictures, and what they
    // have no place for beside them.
    void updateMeterFrame(const MeterFrame& frame);
    // Shows a display of any family: the segments it shares with the segment
    // family's LCD, and beside them a fifth digit and the marks it has no place for.
    void showDisplay(const LcdDisplay& display);
    // A new connection: every indicator out, Start disabled, Stop enabled.
    void showConnected();
    // Closed: Start enabled, Stop disabled; the display keeps its last frame.
    void showDisconnected();
    void showMaxMin(const MaxMinBoxes& boxes);
    // Every indicator out: the line is gone or silent. The next frame shows whole.
    void blankDisplay();

signals:
    void startClicked();
    void stopClicked();
    void resetClicked();
    void exitClicked();
    // Indicators were lit or put out by a frame (the count of changes).
    void segmentsUpdated(int changes);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void layoutPanel();
    // What the display shows, as the accessibility bus reads it ("1.234 DCV V").
    void tellDisplay(const QString& text);
    int applySegments(const ReadingFrame& frame);

    const PictureTable& pictures_;
    const bool wide_;
    SegmentPanel segments_;
    PanelLayout layout_;
    std::array<KeyedPicture*, IndicatorCount> indicators_{};
    QWidget* background_ = nullptr;
    LcdExtras* extras_ = nullptr;

    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QLabel* maxLabel_ = nullptr;
    QLabel* maxTimeLabel_ = nullptr;
    QLabel* minLabel_ = nullptr;
    QLabel* minTimeLabel_ = nullptr;
    QLineEdit* maxValueBox_ = nullptr;
    QLineEdit* maxTimeBox_ = nullptr;
    QLineEdit* minValueBox_ = nullptr;
    QLineEdit* minTimeBox_ = nullptr;
};
