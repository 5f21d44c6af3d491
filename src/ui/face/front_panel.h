#pragma once

// The front panel: the emulated meter display, the Start, Stop, Reset and Exit
// buttons, the MAX/MIN boxes, and the connection to the meter with its threads.

#include "core/frame_decoder.h"
#include "core/indicator_table.h"
#include "core/panel_layout.h"
#include "link/meter_connection.h"
#include "ui/face/front_panel_context.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class ReadingsList;
class DialView;
class TrendGraph;
class KeyedPicture;

class FrontPanel : public QWidget {
    Q_OBJECT

public:
    explicit FrontPanel(const FrontPanelContext& context, QWidget* parent = nullptr);
    ~FrontPanel() override;

    // The views each shown sample reaches.
    void setNeighbours(ReadingsList* list, DialView* dial, TrendGraph* graph);

    void onStart();
    void onStop();
    void onReset();
    void onExit();
    // Shows the waiting sample on the GUI thread; ignores a replaced or cancelled ticket.
    void onSampleTimer(std::uint64_t ticket);
    // Ends the threads and closes the port; the window's closing runs it.
    void teardown();

    QPushButton* startButton() const { return startButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* resetButton() const { return resetButton_; }
    QPushButton* exitButton() const { return exitButton_; }
    QLineEdit* maxValueBox() const { return maxValueBox_; }
    QLineEdit* maxTimeBox() const { return maxTimeBox_; }
    QLineEdit* minValueBox() const { return minValueBox_; }
    QLineEdit* minTimeBox() const { return minTimeBox_; }
    MeterConnection& connection() { return connection_; }
    // The indicator of IndicatorTable entry `index`; null for a bit without one.
    KeyedPicture* indicator(int index) const { return indicators_[std::size_t(index)]; }
    const PanelLayout& panelLayout() const { return layout_; }
    const ReadingFrame& previousFrame() const { return segments_.previousFrame(); }

    // Applies one accepted frame to the display: only the indicators whose bit changed.
    void updateSegments(const ReadingFrame& frame);

signals:
    // A sample has been shown (after the MAX/MIN boxes, the list, the dial and the graph).
    void sampleShown(const MeterReading& reading);
    // Indicators were shown or hidden by a frame (the count of changes).
    void segmentsUpdated(int changes);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMaxMin();
    void blankDisplay();
    void buildControls();
    void layoutPanel();

    FrontPanelContext context_;
    Recording& recording_;
    MeterConnection connection_;
    SegmentPanel segments_;
    PanelLayout layout_;
    std::array<KeyedPicture*, IndicatorCount> indicators_{};
    QWidget* background_ = nullptr;

    ReadingsList* list_ = nullptr;
    DialView* dial_ = nullptr;
    TrendGraph* graph_ = nullptr;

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
