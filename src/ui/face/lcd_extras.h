#pragma once

// What the front panel's segment pictures have no place for, drawn in their
// style over the LCD: a fifth digit (with its point, and the minus left of it)
// and the HOLD, MAX and MIN marks. Paints nothing for the 14-byte segment family.

#include "core/meter/panel_lcd.h"

#include <QColor>
#include <QRect>
#include <QWidget>

class LcdExtras : public QWidget {
    Q_OBJECT

public:
    struct Places {
        QRect fifthDigit; // the digit's box, in the widget's coordinates
        QRect minus;      // left of it
        QRect marks;      // a row, right-aligned: "HOLD MAX MIN"
    };

    explicit LcdExtras(QWidget* parent = nullptr);

    void setPlaces(const Places& places);
    // The colour of a lit digit segment (the segment pictures' own).
    void setSegmentColour(const QColor& colour) { segmentColour_ = colour; }

    // Shows the extras of `lcd`; repaints only on a change.
    void showLcd(const PanelLcd& lcd);
    void clear() { showLcd(PanelLcd{}); }
    const PanelLcd& shown() const { return shown_; }
    // "HOLD MAX", as the marks read; empty for none.
    QString marksText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Places places_;
    QColor segmentColour_{255, 0, 0};
    PanelLcd shown_;
};
