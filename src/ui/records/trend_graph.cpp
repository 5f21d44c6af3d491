#include "ui/records/trend_graph.h"

#include "core/record/sample_store.h"
#include "ui/records/cell_font.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

const QColor Background(220, 220, 220);
const QColor AxisColour(0, 0, 255);
const QColor LabelColour(0, 0, 0);
const QColor TraceColour(255, 0, 0);

constexpr int ScaleFontHeight = 20;
constexpr int ScaleFontCharWidth = ScaleLabelCharWidth;
constexpr int TimeFontHeight = 15;
constexpr int TimeFontCharWidth = 5;

// Text placed by the top-left corner of its cell.
void drawTextAt(QPainter& painter, QPoint topLeft, const QString& text)
{
    painter.drawText(topLeft + QPoint(0, painter.fontMetrics().ascent()), text);
}

// A scale label with its ink centred on its grid line, measured in the device's
// own pixels. Only on a high-density screen: at one device pixel a logical
// pixel the labels, and so the exported bitmap, keep their cell placement.
void drawLabelOnLine(QPainter& painter, const GridLine& g)
{
    const QRectF ink = QFontMetricsF(painter.font(), painter.device()).tightBoundingRect(g.label);
    const qreal lineCentre = g.line.top() + g.line.height() / 2.0;
    painter.drawText(QPointF(g.labelTopLeft.x(), lineCentre - ink.center().y()), g.label);
}

} // namespace

TrendGraph::TrendGraph(const SampleStore& store, QWidget* parent)
    : QWidget(parent), store_(store), scaleFont_(cellFont(QString::fromLatin1(ViewFontFamily),
                                                          ScaleFontHeight, ScaleFontCharWidth)),
      timeFont_(cellFont(QString::fromLatin1(ViewFontFamily), TimeFontHeight, TimeFontCharWidth))
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted each time
    setMouseTracking(true);
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setSingleStep(1);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TrendGraph::onScrolled);
}

QSize TrendGraph::clientSize() const
{
    return {width(), std::max(0, height() - ScrollBarHeight)};
}

TrendPicture TrendGraph::picture() const
{
    return trendPicture(store_, {mode_, maxValue_, minValue_, clientSize(), scrollPosition_});
}

void TrendGraph::paint(QPainter& painter) const
{
    const TrendPicture p = picture();
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), p.client));
    painter.fillRect(QRect(QPoint(0, 0), p.client), Background);

    painter.fillRect(p.axis, AxisColour);
    for (const GridLine& g : p.grid)
        painter.fillRect(g.line, AxisColour);
    painter.setFont(scaleFont_);
    painter.setPen(LabelColour);
    const bool highDensity = painter.device()->devicePixelRatioF() > 1.0;
    for (std::size_t i = 0; i < p.grid.size(); ++i) {
        const GridLine& g = p.grid[i];
        // The top label stays against the top edge, where a centred one would be cut.
        if (highDensity && i > 0)
            drawLabelOnLine(painter, g);
        else
            drawTextAt(painter, g.labelTopLeft, g.label);
    }

    for (const TraceRun& run : p.trace)
        painter.fillRect(QRect(run.x, run.top, 1, run.bottom - run.top + 1), TraceColour);
    painter.setFont(timeFont_);
    painter.setPen(TraceColour);
    for (const TimeLabel& t : p.timeLabels)
        drawTextAt(painter, t.topLeft, t.text);
    painter.restore();
}

QImage TrendGraph::renderForExport() const
{
    QImage image(clientSize(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    paint(painter);
    return image;
}

void TrendGraph::updateGraph(ModeIndex mode, double maxValue, double minValue)
{
    mode_ = mode;
    maxValue_ = maxValue;
    minValue_ = minValue;
    const int samples = int(store_.count()) - int(store_.modeStart());
    fitScrollBar(); // a hidden view gets no resize event
    setScrollPosition(followNewest(samples, clientSize().width()));
    update(QRect(QPoint(0, 0), clientSize())); // the scroll bar repaints by itself
}

void TrendGraph::setPortRunning(bool running)
{
    portRunning_ = running;
}

void TrendGraph::setScrollPosition(int position)
{
    followingNewest_ = true;
    scrollBar_->setValue(position);
    followingNewest_ = false;
    scrollPosition_ = scrollBar_->value();
}

void TrendGraph::onScrolled(int value)
{
    if (portRunning_ && !followingNewest_) {
        // The user's scrolling is ignored during a measurement.
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setValue(scrollPosition_);
        return;
    }
    scrollPosition_ = value;
    update(QRect(QPoint(0, 0), clientSize()));
}

void TrendGraph::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paint(painter);
}

void TrendGraph::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QCoreApplication::sendEvent(scrollBar_, event);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TrendGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitScrollBar();
}

void TrendGraph::fitScrollBar()
{
    const QSize client = clientSize();
    scrollBar_->setGeometry(0, client.height(), width(), ScrollBarHeight);
    const QSignalBlocker block(scrollBar_);
    // A page is the plot's sample columns, so the range lets the newest slot of
    // a full store reach the last column.
    scrollBar_->setPageStep(std::max(1, sampleColumns(client.width())));
    scrollBar_->setRange(0, scrollMaximum(client.width()));
    scrollPosition_ = scrollBar_->value();
}

void TrendGraph::mouseMoveEvent(QMouseEvent* event)
{
    const double fullScale =
        ScaleTable[chooseScale(std::max(std::fabs(maxValue_), std::fabs(minValue_)), mode_)];
    emit pointerReadout(::pointerReadout(event->position().toPoint(), scrollPosition_, fullScale,
                                         plotGeometry(clientSize()).zeroLine));
    QWidget::mouseMoveEvent(event);
}
