#pragma once

// The application's style, with its scroll bars drawn into small images band by
// band (see paint_bands.h) and copied: the list's and the graph's scroll bars
// repaint at every recorded row, and drawn straight onto the window the style's
// fills would wake Qt's painting threads each time.

#include <QProxyStyle>

class BandedStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
