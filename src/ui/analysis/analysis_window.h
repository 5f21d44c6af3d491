#pragma once

// A resizable window that looks back at a recording: a file read on a worker
// thread, or the session's own readings as they come. It holds the recording and
// assembles the plot, the overview, the function chooser, the A–B readout and the
// exports; the arithmetic is the core's.

#include "core/analysis/recording_series.h"
#include "core/meter/frame_decoder.h"
#include "core/record/local_time.h"

#include <QMainWindow>

#include <functional>

class AnalysisPlot;
class BackgroundFileWriter;
class MeterSession;
class OverviewStrip;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
struct PlotSnapshot;
struct RenderedFile;
class RecordingLoader;

// A main window, not a bare top-level widget: that is what the accessibility bus
// lists as a frame, which a screen reader announces when it opens or gets focus.
class AnalysisWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit AnalysisWindow(QWidget* parent = nullptr);

    // Reads the file on a worker thread; the window shows its progress meanwhile.
    void openFile(const QString& path);
    // Follows the session's readings from now on.
    void followSession(MeterSession& session);

    // The readout's lines, as shown and copied.
    QString readoutText() const;
    AnalysisPlot* plot() const { return plot_; }
    const RecordingSeries& recording() const { return recording_; }

    // The exports' bytes: the plot as PNG at `pixelRatio`, as SVG, and the A–B
    // span (all of the series without both cursors) as csv in the record schema.
    QByteArray plotPng(qreal pixelRatio) const;
    QByteArray plotSvg() const;
    QByteArray spanCsv() const;

    // Answers the export's save dialog instead of the user (tests).
    void setFileChooser(std::function<QString(const QString& filter)> chooser)
    {
        chooseFile_ = std::move(chooser);
    }

signals:
    // A file could not be opened (for the caller to say, once).
    void loadFinished(bool ok);

private:
    void showRecording();
    void chooseSeries(int index);
    void updateReadout();
    void copyReadout();
    void exportTo(const QString& filter, const QString& suffix,
                  std::function<RenderedFile(const PlotSnapshot&)> render);
    void takeSample(const MeterReading& reading, const LocalTime& shownAt, quint64 index);

    RecordingSeries recording_;
    AnalysisPlot* plot_ = nullptr;
    OverviewStrip* overview_ = nullptr;
    QComboBox* chooser_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* problems_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    RecordingLoader* loader_ = nullptr;
    BackgroundFileWriter* writer_ = nullptr;
    std::function<QString(const QString& filter)> chooseFile_;
    // Live: the series the last sample went to, and whether the line was lost since.
    int liveSeries_ = -1;
    bool lostSince_ = false;
};
