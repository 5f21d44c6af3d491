#include "ui/face/lcd_extras.h"

#include <QFont>
#include <QPainter>
#include <QStringList>

#include <algorithm>

LcdExtras::LcdExtras(QWidget* parent) : QWidget(parent)
{
    // Over the LCD, under nothing: clicks go to what lies behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void LcdExtras::setPlaces(const Places& places)
{
    places_ = places;
    update();
}

void LcdExtras::showLcd(const PanelLcd& lcd)
{
    const bool changed = lcd.hasFifthDigit != shown_.hasFifthDigit ||
                         lcd.fifthSegments != shown_.fifthSegments ||
                         lcd.pointAfterFifth != shown_.pointAfterFifth ||
                         lcd.minusBeforeFifth != shown_.minusBeforeFifth ||
                         lcd.hold != shown_.hold || lcd.max != shown_.max || lcd.min != shown_.min;
    shown_ = lcd;
    // Hidden while it has nothing to draw: the segment family's panel is the
    // pictures alone, and their repaints never reach this.
    const bool any = lcd.hasFifthDigit || lcd.hold || lcd.max || lcd.min;
    if (any == isHidden())
        setVisible(any);
    if (changed)
        update();
}

QString LcdExtras::marksText() const
{
    QStringList marks;
    if (shown_.hold)
        marks << QStringLiteral("HOLD");
    if (shown_.max)
        marks << QStringLiteral("MAX");
    if (shown_.min)
        marks << QStringLiteral("MIN");
    return marks.join(QLatin1Char(' '));
}

void LcdExtras::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (shown_.hasFifthDigit) {
        // Seven bars in the box, as the segment pictures draw a digit: a bar is a
        // fifth of the box's width thick.
        const QRect box = places_.fifthDigit;
        const int t = std::max(2, box.width() / 5);
        const int half = box.height() / 2;
        const QRect bars[7] = {
            {box.left() + t, box.top(), box.width() - 2 * t, t},                // a
            {box.right() - t + 1, box.top() + t, t, half - t},                  // b
            {box.right() - t + 1, box.top() + half + 1, t, half - t},           // c
            {box.left() + t, box.bottom() - t + 1, box.width() - 2 * t, t},     // d
            {box.left(), box.top() + half + 1, t, half - t},                    // e
            {box.left(), box.top() + t, t, half - t},                           // f
            {box.left() + t, box.top() + half - t / 2, box.width() - 2 * t, t}, // g
        };
        for (int bit = 0; bit < 7; ++bit) {
            if (shown_.fifthSegments & (1u << bit))
                painter.fillRect(bars[bit], segmentColour_);
        }
        if (shown_.pointAfterFifth)
            painter.fillRect(QRect(box.right() + 2, box.bottom() - t + 1, t, t), segmentColour_);
        if (shown_.minusBeforeFifth) {
            const QRect m = places_.minus;
            painter.fillRect(QRect(m.left(), m.center().y() - t / 2, m.width(), t), segmentColour_);
        }
    }
    const QString marks = marksText();
    if (!marks.isEmpty()) {
        // The dark bold capitals of the panel's own annunciators.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(std::max(8, places_.marks.height() - 2));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(places_.marks, Qt::AlignRight | Qt::AlignVCenter, marks);
    }
}
