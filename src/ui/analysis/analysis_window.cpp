/*
 * Holds one recording and shows it through a plot, an overview strip, a series chooser and a
 * readout. Data arrives in two ways: a loader hands over a finished recording, or takeSample
 * appends a live session's readings. Both change recording_ in place, because the plot and the
 * strip keep its address with a series index. When the list of series changes, showRecording
 * rebuilds the chooser and chooseSeries points both widgets at the entry. Views travel from plot
 * to strip by viewChanged and back by viewRequested, while exportTo works on a snapshot so that
 * rendering can run on a worker.
 */
#include "ui/analysis/analysis_window.h"

#include "core/analysis/cursor_readout.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"
#include "link/meter_session.h"
#include "ui/analysis/analysis_plot.h"
#include "ui/analysis/background_file_writer.h"
#include "ui/analysis/overview_strip.h"
#include "ui/analysis/plot_snapshot.h"
#include "ui/analysis/recording_loader.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, const QString& accessible, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(accessible);
    return b;
}

} // namespace

AnalysisWindow::AnalysisWindow(QWidget* parent) : QMainWindow(parent)
{
    // Closing the window also destroys it, so it must be created with new, and a pointer to it
    // must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Analysis"));
    resize(1000, 620);

    plot_ = new AnalysisPlot(this);
    overview_ = new OverviewStrip(this);
    chooser_ = new QComboBox(this);
    chooser_->setAccessibleName(tr("Function"));
    readout_ = new QLabel(this);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    readout_->setFocusPolicy(Qt::StrongFocus);
    problems_ = new QLabel(this);
    problems_->setWordWrap(true);
    problems_->setAccessibleName(tr("Problems"));
    problems_->hide();
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(tr("Reading the file"));
    cancel_ = button(tr("Cancel"), tr("Cancel reading"), this);
    loader_ = new RecordingLoader(this);
    writer_ = new BackgroundFileWriter(this);

    auto* home = button(tr("Fit All"), tr("Fit all (Home)"), this);
    auto* copy = button(tr("Copy Readout"), tr("Copy readout"), this);
    auto* png = button(tr("PNG…"), tr("Export the view as PNG"), this);
    auto* svg = button(tr("SVG…"), tr("Export the view as SVG"), this);
    auto* csv = button(tr("CSV…"), tr("Export the span as CSV"), this);

    auto* tools = new QHBoxLayout;
    auto* chooserLabel = new QLabel(tr("&Function:"), this);
    chooserLabel->setBuddy(chooser_);
    tools->addWidget(chooserLabel);
    tools->addWidget(chooser_, 1);
    for (QPushButton* b : {home, copy, png, svg, csv})
        tools->addWidget(b);

    loadingRow_ = new QWidget(this);
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->addWidget(progress_, 1);
    loading->addWidget(cancel_);
    loadingRow_->hide();

    auto* body = new QWidget(this);
    setCentralWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(tools);
    layout->addWidget(loadingRow_);
    layout->addWidget(problems_);
    layout->addWidget(plot_, 1);
    layout->addWidget(overview_);
    layout->addWidget(readout_);

    connect(chooser_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::chooseSeries);
    connect(plot_, &AnalysisPlot::viewChanged, overview_, &OverviewStrip::setView);
    // A lambda, because setView's second parameter has a default that a signal connection cannot
    // supply. That default lets Backspace undo a move made in the strip.
    connect(overview_, &OverviewStrip::viewRequested, plot_,
            [this](const PlotView& v) { plot_->setView(v); });
    connect(plot_, &AnalysisPlot::cursorsChanged, this, &AnalysisWindow::updateReadout);
    connect(home, &QPushButton::clicked, plot_, &AnalysisPlot::fitAll);
    connect(copy, &QPushButton::clicked, this, &AnalysisWindow::copyReadout);
    connect(png, &QPushButton::clicked, this, [this] {
        exportTo(tr("PNG pictures (*.png)"), QStringLiteral("png"),
                 [ratio = devicePixelRatioF()](const PlotSnapshot& snapshot) {
                     return renderPng(snapshot, ratio);
                 });
    });
    connect(svg, &QPushButton::clicked, this,
            [this] { exportTo(tr("SVG pictures (*.svg)"), QStringLiteral("svg"), renderSvg); });
    connect(csv, &QPushButton::clicked, this,
            [this] { exportTo(tr("CSV files (*.csv)"), QStringLiteral("csv"), renderSpanCsv); });
    connect(cancel_, &QPushButton::clicked, loader_, &RecordingLoader::cancel);
    connect(loader_, &RecordingLoader::progress, progress_, &QProgressBar::setValue);
    connect(loader_, &RecordingLoader::loaded, this, [this](const RecordingSeries& recording) {
        recording_ = recording;
        loadingRow_->hide();
        showRecording();
        emit loadFinished(true);
    });
    connect(loader_, &RecordingLoader::failed, this, [this](const QString& reason) {
        loadingRow_->hide();
        problems_->setText(reason);
        problems_->show();
        emit loadFinished(false);
    });
    connect(loader_, &RecordingLoader::cancelled, this, [this] {
        loadingRow_->hide();
        problems_->setText(tr("Reading cancelled."));
        problems_->show();
        emit loadFinished(false);
    });
    connect(writer_, &BackgroundFileWriter::written, this,
            [this](const QString& path, const QString& error) {
                problems_->setText(error.isEmpty() ? tr("Saved %1.").arg(QFileInfo(path).fileName())
                                                   : tr("Cannot save %1: %2").arg(path, error));
                problems_->show();
            });
    updateReadout();
    plot_->setFocus();
}

void AnalysisWindow::openFile(const QString& path)
{
    setWindowTitle(tr("Analysis – %1").arg(QFileInfo(path).fileName()));
    progress_->setValue(0);
    loadingRow_->show();
    problems_->hide();
    // Started last, so that a failure reported at once would still find the row to hide, and its
    // message would not be hidden again.
    loader_->start(path);
}

// Each call adds its own connections, so following one session twice would take its samples twice.
// The window is the context object, so the connections end when it is destroyed.
void AnalysisWindow::followSession(MeterSession& session)
{
    setWindowTitle(tr("Live Analysis"));
    connect(&session, &MeterSession::sampleRecorded, this,
            [this](const MeterReading& reading, quint64 index, const LocalTime& shownAt) {
                takeSample(reading, shownAt, index);
            });
    connect(&session, &MeterSession::lineLost, this, [this] { lostSince_ = true; });
    connect(&session, &MeterSession::recordingReset, this, [this] {
        recording_ = RecordingSeries{};
        liveSeries_ = -1;
        showRecording();
    });
}

void AnalysisWindow::takeSample(const MeterReading& reading, const LocalTime& shownAt,
                                quint64 index)
{
    const std::size_t before = recording_.series.size();
    const ReadingKind kind = readingKind(modeLabel(reading.mode), unitText(reading.mode));
    const int at = int(recording_.seriesFor(kind));
    Series& series = recording_.series[std::size_t(at)];
    // The size is the index the coming reading will get, so this must run before append. With five
    // volt readings, then ohms, then volts again, 5 is pushed and the gap lies between readings 4
    // and 5. A series' first reading has nothing to break from.
    if (series.size() > 0 && (at != liveSeries_ || lostSince_))
        series.breaksBefore.push_back(std::uint32_t(series.size()));
    liveSeries_ = at;
    lostSince_ = false;
    // The view follows the newest sample while its right edge is at the end.
    const PlotView view = plot_->view();
    const bool shown = plot_->series() == &series;
    // Decided before append, since afterwards the newest time would already lie beyond a view that
    // had been keeping up.
    const bool following = shown && series.size() > 0 && view.endMs >= series.timeMs.back();
    const std::size_t shownUnits = series.shownUnits.size();
    // The offset is kept in minutes, so 7200 seconds become 120. An overload is stored as one of
    // two marker values chosen by its sign, not as a measurement.
    series.append(shownAt.msecsSinceEpoch(), std::int16_t(shownAt.utcOffsetSeconds / 60),
                  isOverload(reading.value) ? (reading.value > 0 ? OverloadHigh : OverloadLow)
                                            : reading.value,
                  reading.decimals, index, series.shownIndex(kind.shown));
    if (recording_.series.size() != before || chooser_->count() == 0) {
        showRecording(); // a new quantity: the chooser grows
        // showRecording kept the old choice, so this switches to the new quantity; if the index
        // changes, its signal runs chooseSeries.
        chooser_->setCurrentIndex(at);
        return;
    }
    if (series.shownUnits.size() != shownUnits) // an autorange: the chooser names it
        chooser_->setItemText(at, tr("%1 (%2 readings)").arg(series.label()).arg(series.size()));
    if (following) {
        // Showing the whole run: it grows with the run; otherwise it slides along.
        const PlotView next = view.startMs <= series.timeMs.front()
                                  ? fitAll(series)
                                  : fitValues(series, endingAt(view, series.timeMs.back()));
        // Not remembered, or Backspace would step back through one view for each sample.
        plot_->setView(next, false);
    }
    plot_->seriesGrew();
    // Also needed when the view stayed put: setView is where the strip notices that the series
    // grew past its end.
    overview_->setView(plot_->view());
}

void AnalysisWindow::showRecording()
{
    // clear, addItem and setCurrentIndex could each emit currentIndexChanged and run chooseSeries
    // on a half-filled list, so signals are blocked and chooseSeries is called once at the end.
    const QSignalBlocker block(chooser_);
    const int keep = chooser_->currentIndex();
    chooser_->clear();
    for (const Series& s : recording_.series)
        chooser_->addItem(tr("%1 (%2 readings)").arg(s.label()).arg(s.size()));
    if (!recording_.problems.isEmpty()) {
        problems_->setText(recording_.problems.join(QLatin1Char('\n')));
        problems_->show();
    }
    // The choice survives by position. With entry 2 kept and only two entries left, it falls back
    // to 0; an empty list also gives 0, for which series() finds none.
    const int index = keep >= 0 && keep < chooser_->count() ? keep : 0;
    chooser_->setCurrentIndex(index);
    chooseSeries(index);
}

// Index -1, which an emptied combo box reports, becomes one past the last series and so shows
// nothing. The strip changes first, so a viewChanged emitted during the plot's switch meets a
// strip already on the new series.
void AnalysisWindow::chooseSeries(int index)
{
    const std::size_t at = index >= 0 ? std::size_t(index) : recording_.series.size();
    overview_->setSeries(&recording_, at);
    plot_->setSeries(&recording_, at);
}

QString AnalysisWindow::readoutText() const
{
    const Series* s = plot_->series();
    if (!s)
        return {};
    return cursorReadout(*s, plot_->cursorA(), plot_->cursorB()).join(QLatin1Char('\n'));
}

// The hint goes to the label alone; copyReadout asks readoutText again and so does not copy it.
void AnalysisWindow::updateReadout()
{
    QString text = readoutText();
    if (text.isEmpty())
        text = tr("Click the plot (or press Enter) to place cursor A, then B.");
    readout_->setText(text);
    readout_->setAccessibleName(text);
}

void AnalysisWindow::copyReadout()
{
    QApplication::clipboard()->setText(readoutText());
}

QByteArray AnalysisWindow::plotPng(qreal pixelRatio) const
{
    return renderPng(snapshotOf(*plot_, windowTitle()), pixelRatio).bytes;
}

QByteArray AnalysisWindow::plotSvg() const
{
    return renderSvg(snapshotOf(*plot_, windowTitle())).bytes;
}

QByteArray AnalysisWindow::spanCsv() const
{
    return renderSpanCsv(snapshotOf(*plot_, windowTitle())).bytes;
}

void AnalysisWindow::exportTo(const QString& filter, const QString& suffix,
                              std::function<RenderedFile(const PlotSnapshot&)> render)
{
    QString path = chooseFile_
                       ? chooseFile_(filter)
                       : QFileDialog::getSaveFileName(this, tr("Export"), QString(), filter);
    if (path.isEmpty())
        return;
    // Only a name with no suffix gains one: "run" becomes "run.png", while "run.v2" stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // The plot as it is once the file is chosen, rendered and written on a worker.
    writer_->write(path, [snapshot = snapshotOf(*plot_, windowTitle()),
                          render = std::move(render)] { return render(snapshot); });
}
