#include "ui/face/front_panel.h"

#include "art/picture_table.h"
#include "core/record/reading_row.h"
#include "ui/common/paint_bands.h"
#include "ui/face/keyed_picture.h"
#include "ui/face/lcd_extras.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// The panel's background: the panel colour over the whole area the layout gives it
// (the digits' lowest row reaches below the background picture's own height). The
// background picture is that colour alone, so filling draws it: no copy is kept.
class PanelBackground : public QWidget {
public:
    explicit PanelBackground(QWidget* parent) : QWidget(parent)
    {
        // It paints every pixel it covers: a segment going out repaints this
        // and nothing behind it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Only what was exposed: every segment that goes out repaints the panel
        // under it, several times a frame.
        QPainter painter(this);
        paintInBands(painter, event->region(),
                     [](QPainter& p, const QRect& band) { p.fillRect(band, PanelColour); });
    }
};

constexpr PictureId BackgroundPicture = PictureId::Panel;

// The panel's controls keep the sizes their dialog template gives them in the
// classic dialog font (base units 6 x 13: a 54 x 17 button is 81 x 28 pixels), so
// the layout is the same on every desktop; the panel's own font is chosen to fit.
QSize dialogUnits(int widthUnits, int heightUnits)
{
    return dialogUnitsToPixels(widthUnits, heightUnits, 6, 13);
}

QFont panelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10); // "Time" fits the 26-pixel labels
    return font;
}

// The colour a lit segment picture draws in: the one most of its pixels that are
// not the panel's have (its edges are shaded).
QColor litColour(const QImage& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (const QRgb c = picture.pixel(x, y); QColor(c).rgb() != PanelColour.rgb())
                ++counts[c];
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor(Qt::red) : QColor(most->first);
}

// Where the extras go, in the LCD's coordinates: the fifth digit (narrower, with
// room for its point) and its minus in the room left of digit 1, the marks at the
// right end of the annunciator row.
LcdExtras::Places extrasPlaces(const PanelLayout& layout)
{
    const QRect lcd = layout.background;
    const QRect a = layout.indicators[std::size_t(Indicator::digitSegment(1, 'a'))];
    const QRect d = layout.indicators[std::size_t(Indicator::digitSegment(1, 'd'))];
    const QRect e = layout.indicators[std::size_t(Indicator::digitSegment(1, 'e'))];
    const QRect autoMark = layout.indicators[std::size_t(Indicator::Auto)];
    const int room = e.left() - lcd.left();
    const int digitWidth = std::max(6, room * 9 / 20);
    const int pointRoom = std::max(4, digitWidth / 5 + 4);
    LcdExtras::Places places;
    places.fifthDigit =
        QRect(e.left() - pointRoom - digitWidth, a.top(), digitWidth, d.bottom() - a.top() + 1)
            .translated(-lcd.topLeft());
    const int minusLeft = lcd.left() + 2;
    places.minus = QRect(minusLeft, a.top(),
                         std::max(4, places.fifthDigit.left() + lcd.left() - 3 - minusLeft),
                         places.fifthDigit.height())
                       .translated(-lcd.topLeft());
    places.marks =
        QRect(autoMark.left(), autoMark.top(), lcd.right() - 6 - autoMark.left(), autoMark.height())
            .translated(-lcd.topLeft());
    return places;
}

} // namespace

FrontPanel::FrontPanel(const PictureTable& pictures, int screenWidth, QWidget* parent)
    : QWidget(parent), pictures_(pictures), wide_(screenWidth > 800)
{
    // Opaque, so that what changes on the panel never repaints the window behind it.
    setAutoFillBackground(true);
    buildControls();
    layoutPanel();
    // μ shares its place with m: of the two only m shows on the idle panel.
    indicators_[Indicator::Micro]->setLit(false);
}

void FrontPanel::buildControls()
{
    const PictureTable& pictures = pictures_;
    background_ = new PanelBackground(this);
    // The display is pictures: its accessible name carries what it shows.
    background_->setObjectName(QStringLiteral("meterDisplay"));
    background_->setAccessibleDescription(QStringLiteral("meter display"));

    // One indicator per display bit that has a picture; all lit until the first Start.
    for (int i = 0; i < IndicatorCount; ++i) {
        const IndicatorEntry& entry = IndicatorTable[std::size_t(i)];
        if (entry.controlId == 0)
            continue;
        auto* indicator = new KeyedPicture(this);
        indicator->pictureId = entry.pictureId;
        indicator->transparentColour = PanelColour;
        indicator->setPicture(pictures.picture(entry.pictureId));
        indicator->setObjectName(QStringLiteral("indicator%1").arg(entry.controlId));
        indicators_[std::size_t(i)] = indicator;
    }

    // Over the background and the segments, with the segments' own red.
    extras_ = new LcdExtras(this);
    extras_->setObjectName(QStringLiteral("lcdExtras"));
    extras_->setSegmentColour(litColour(
        pictures.picture(IndicatorTable[std::size_t(Indicator::digitSegment(1, 'a'))].pictureId)));

    setFont(panelFont());
    const QSize buttonSize = dialogUnits(54, 17);
    auto makeButton = [&](const char* text) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->resize(buttonSize);
        return button;
    };
    startButton_ = makeButton("Start");
    stopButton_ = makeButton("Stop");
    resetButton_ = makeButton("Reset");
    exitButton_ = makeButton("Exit");

    auto makeLabel = [this](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->resize(dialogUnits(17, 8));
        return label;
    };
    maxLabel_ = makeLabel("MAX");
    maxTimeLabel_ = makeLabel("Time");
    minLabel_ = makeLabel("MIN");
    minTimeLabel_ = makeLabel("Time");

    // The boxes show values with their units (Ω, ℃, ℉): a font that has those glyphs.
    QFont valueFont(QStringLiteral("DejaVu Sans"));
    valueFont.setPixelSize(15);
    valueFont.setWeight(QFont::Normal);
    auto makeBox = [&] {
        auto* box = new QLineEdit(QStringLiteral("0"), this);
        box->setReadOnly(true);
        box->setFont(valueFont);
        return box;
    };
    maxValueBox_ = makeBox();
    maxTimeBox_ = makeBox();
    minValueBox_ = makeBox();
    minTimeBox_ = makeBox();

    // What a screen reader says for each control.
    const std::pair<QWidget*, const char*> names[] = {
        {startButton_, "Start"},     {stopButton_, "Stop"},       {resetButton_, "Reset"},
        {exitButton_, "Exit"},       {maxValueBox_, "MAX value"}, {maxTimeBox_, "MAX time"},
        {minValueBox_, "MIN value"}, {minTimeBox_, "MIN time"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(QString::fromLatin1(name));

    stopButton_->setEnabled(false);
    connect(startButton_, &QPushButton::clicked, this, &FrontPanel::startClicked);
    connect(stopButton_, &QPushButton::clicked, this, &FrontPanel::stopClicked);
    connect(resetButton_, &QPushButton::clicked, this, &FrontPanel::resetClicked);
    connect(exitButton_, &QPushButton::clicked, this, &FrontPanel::exitClicked);
}

void FrontPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

void FrontPanel::layoutPanel()
{
    const PictureTable& pictures = pictures_;
    PanelMetrics metrics;
    metrics.W = width();
    metrics.H = height();
    metrics.bw = startButton_->width();
    metrics.bh = startButton_->height();
    metrics.gw = pictures.size(BackgroundPicture).width();
    metrics.gh = pictures.size(BackgroundPicture).height();
    metrics.tw = maxTimeLabel_->width();
    metrics.wide = wide_;
    layout_ = ::layoutPanel(metrics, [&pictures](PictureId id) { return pictures.size(id); });

    background_->setGeometry(layout_.background);
    extras_->setGeometry(layout_.background);
    extras_->setPlaces(extrasPlaces(layout_));
    extras_->raise();
    for (int i = 0; i < IndicatorCount; ++i) {
        if (KeyedPicture* indicator = indicators_[std::size_t(i)])
            indicator->setGeometry(layout_.indicators[std::size_t(i)]);
    }
    startButton_->setGeometry(layout_.start);
    stopButton_->setGeometry(layout_.stop);
    resetButton_->setGeometry(layout_.reset);
    exitButton_->setGeometry(layout_.exit);
    maxLabel_->setGeometry(layout_.maxLabel);
    maxTimeLabel_->setGeometry(layout_.maxTimeLabel);
    minLabel_->setGeometry(layout_.minLabel);
    minTimeLabel_->setGeometry(layout_.minTimeLabel);
    maxValueBox_->setGeometry(layout_.maxValueBox);
    maxTimeBox_->setGeometry(layout_.maxTimeBox);
    minValueBox_->setGeometry(layout_.minValueBox);
    minTimeBox_->setGeometry(layout_.minTimeBox);
}

int FrontPanel::applySegments(const ReadingFrame& frame)
{
    return segments_.updateSegments(
        frame, [this](int index, bool lit) { indicators_[std::size_t(index)]->setLit(lit); });
}

void FrontPanel::updateMeterFrame(const MeterFrame& frame)
{
    if (frame.protocol == Protocol::Fs9721)
        return;
    const ProtocolFamily& family = protocolFamily(frame.protocol);
    if (const std::optional<MeterReading> reading = family.read(frame.span())) {
        QString text = valueText(reading->value, reading->decimals);
        if (reading->mode != Mode::None)
            text += QLatin1Char(' ') + modeLabel(reading->mode);
        tellDisplay(text);
    }
    showDisplay(family.display(frame.span()));
}

void FrontPanel::showDisplay(const LcdDisplay& display)
{
    const PanelLcd lcd = panelLcdFor(display);
    const int changes = applySegments(lcd.segments);
    extras_->showLcd(lcd);
    emit segmentsUpdated(changes);
}

void FrontPanel::updateSegments(const ReadingFrame& frame)
{
    const int changes = applySegments(frame);
    // Noise that left a digit no meter shows is mirrored, but not read out.
    if (const std::optional<MeterReading> reading = readingFromFrame(frame)) {
        QString text = valueText(reading->value, reading->decimals);
        if (reading->mode != Mode::None)
            text += QLatin1Char(' ') + modeLabel(reading->mode);
        tellDisplay(text);
    }
    emit segmentsUpdated(changes);
}

void FrontPanel::showConnected()
{
    blankDisplay();
    startButton_->setEnabled(false);
    stopButton_->setEnabled(true);
}

void FrontPanel::showDisconnected()
{
    startButton_->setEnabled(true);
    stopButton_->setEnabled(false);
}

void FrontPanel::showMaxMin(const MaxMinBoxes& boxes)
{
    maxValueBox_->setText(boxes.maxValue);
    maxTimeBox_->setText(boxes.maxTime);
    minValueBox_->setText(boxes.minValue);
    minTimeBox_->setText(boxes.minTime);
}

void FrontPanel::blankDisplay()
{
    for (KeyedPicture* indicator : indicators_) {
        if (indicator)
            indicator->setLit(false);
    }
    segments_.reset();
    extras_->clear();
    tellDisplay(QString());
}

void FrontPanel::tellDisplay(const QString& text)
{
    // Each change is an event on the accessibility bus: only a new text is sent.
    if (background_->accessibleName() != text)
        background_->setAccessibleName(text);
}
