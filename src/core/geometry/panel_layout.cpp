#include "core/geometry/panel_layout.h"

namespace {

// MulDiv's rounding: to nearest, halves away from zero.
int mulDivRounded(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

QSize dialogUnitsToPixels(int widthUnits, int heightUnits, int baseX, int baseY)
{
    return {mulDivRounded(widthUnits, baseX, 4), mulDivRounded(heightUnits, baseY, 8)};
}

PanelLayout layoutPanel(const PanelMetrics& m, const PictureSizeOf& pictureSize)
{
    auto w = [&](PictureId id) { return pictureSize(id).width(); };
    auto h = [&](PictureId id) { return pictureSize(id).height(); };
    using enum PictureId;

    PanelLayout out;
    const int X[4] = {m.wide ? 40 : 35, m.wide ? 100 : 95, m.wide ? 160 : 155, m.wide ? 220 : 215};
    const int L = m.wide ? 5 : 0;
    const int top = (m.H - m.bh - 30 - 2 * h(VerticalSegment) - h(HorizontalSegment) - h(Link)) / 2;
    const int d = top + h(Link) + 5;
    const int R = X[3] + w(VerticalSegment) + w(HorizontalSegment);
    out.top = top;
    out.digitTop = d;
    out.unitLeft = R;

    // Buttons along the bottom.
    const int buttonY = m.H - m.bh - 24;
    out.start = QRect(5, buttonY, m.bw, m.bh);
    out.stop = QRect(m.wide ? m.W / 4 : m.gw / 4, buttonY, m.bw, m.bh);
    out.reset = QRect(m.wide ? m.W / 2 : m.gw / 2, buttonY, m.bw, m.bh);
    out.exit = QRect(m.wide ? (3 * m.W) / 4 : m.gw - m.bw - 10, buttonY, m.bw, m.bh);
    out.background = QRect(0, 0, m.wide ? m.gw : m.gw - 5, m.H - m.bh - 25);

    // Each indicator takes its picture's size at its place.
    auto place = [&](int index, int x, int y) {
        out.indicators[std::size_t(index)] =
            QRect(QPoint(x, y), pictureSize(IndicatorTable[std::size_t(index)].pictureId));
    };
    for (int k = 1; k <= 4; ++k) {
        const int x = X[k - 1];
        const int right = x + w(HorizontalSegment) - 3;
        const int left = x - (w(VerticalSegment) + 1) / 2 - 1;
        place(Indicator::digitSegment(k, 'a'), x, d);
        place(Indicator::digitSegment(k, 'b'), right, d + h(HorizontalSegment) / 2);
        place(Indicator::digitSegment(k, 'c'), right,
              d + h(VerticalSegment) + h(HorizontalSegment) / 2);
        place(Indicator::digitSegment(k, 'd'), x, d + 2 * h(VerticalSegment) - 1);
        place(Indicator::digitSegment(k, 'e'), left,
              d + h(VerticalSegment) + h(HorizontalSegment) / 2);
        place(Indicator::digitSegment(k, 'f'), left, d + h(HorizontalSegment) / 2);
        place(Indicator::digitSegment(k, 'g'), x, d + h(VerticalSegment));
    }
    place(Indicator::Minus, X[0] - w(VerticalSegment) - w(Minus), d + h(VerticalSegment));
    for (int k = 1; k <= 3; ++k)
        place(Indicator::decimalPoint(k),
              X[k - 1] + w(HorizontalSegment) + w(VerticalSegment) / 2 + 2,
              d + 2 * h(VerticalSegment));

    // The left column and the row above the digits.
    place(Indicator::Battery, L, top);
    place(Indicator::AC, L, d + h(HorizontalSegment) + h(VerticalSegment) / 4);
    place(Indicator::Diode, L, d + h(VerticalSegment) + h(HorizontalSegment));
    place(Indicator::Sound, L,
          d + h(VerticalSegment) + h(HorizontalSegment) + h(VerticalSegment) / 2);
    place(Indicator::Auto, X[0], top);
    place(Indicator::Link, X[1] - w(VerticalSegment), top);
    place(Indicator::DC, X[2], top);
    place(Indicator::Rel, X[3], top);

    // The unit block right of digit 4, in four rows.
    const int row3 = d + h(VerticalSegment) + h(HorizontalSegment);
    const int row4 = d + h(VerticalSegment) + h(HorizontalSegment) + h(VerticalSegment) / 2;
    place(Indicator::Percent, R, d);
    place(Indicator::HFE, R + w(Percent) + 2, d);
    place(Indicator::Fahrenheit, R, d + h(Percent) + 2);
    place(Indicator::Celsius, R + w(Fahrenheit) + 2, d + h(Percent) + 2);
    place(Indicator::Milli, R, row3 + h(Volt) - h(Milli));
    place(Indicator::Micro, R, row3 + h(Volt) - h(Micro));
    place(Indicator::Volt, R + w(Milli) + 2, row3);
    place(Indicator::Ampere, R + w(Milli) + w(Volt) + 2, row3);
    place(Indicator::Nano, R + w(Milli) + w(Volt) + w(Ampere) + 3, row3 + h(Farad) - h(Nano));
    place(Indicator::Farad, R + w(Milli) + w(Volt) + w(Ampere) + w(Nano) + 4, row3);
    place(Indicator::Kilo, R, row4);
    place(Indicator::Mega, R + w(Kilo) + 2, row4);
    place(Indicator::Ohm, R + w(Kilo) + w(Mega) + 4, row4);
    place(Indicator::Hertz, R + w(Kilo) + w(Mega) + w(Ohm) + 5, row4);

    // Labels and boxes.
    if (m.wide) {
        const int q = m.gh / 4;
        const int h2 = m.gh / 2;
        const int labelX = m.gw + 1;
        const int boxX = m.gw + m.tw + 4;
        const int boxW = m.W - m.gw - m.tw - 5;
        out.maxLabel = QRect(labelX, 0, m.tw, q);
        out.maxTimeLabel = QRect(labelX, q, m.tw, h2 - q);
        out.minLabel = QRect(labelX, h2, m.tw, 3 * q - h2);
        out.minTimeLabel = QRect(labelX, 3 * q, m.tw, m.gh - 3 * q);
        out.maxValueBox = QRect(boxX, 0, boxW, q);
        out.maxTimeBox = QRect(boxX, q, boxW, h2 - q);
        out.minValueBox = QRect(boxX, h2, boxW, 3 * q - h2);
        out.minTimeBox = QRect(boxX, 3 * q, boxW, m.gh - 3 * q);
    } else {
        const int e = m.H / 8;
        const int x = m.gw - 4;
        const int boxW = m.W - m.gw + 2;
        out.maxLabel = QRect(x, 0, m.tw, e);
        out.maxValueBox = QRect(x, e - 10, boxW, e);
        out.maxTimeLabel = QRect(x, 2 * e - 10, m.tw, e - 10);
        out.maxTimeBox = QRect(x, 3 * e - 20, boxW, e);
        out.minLabel = QRect(x, 4 * e - 20, m.tw, e - 10);
        out.minValueBox = QRect(x, 5 * e - 30, boxW, e);
        out.minTimeLabel = QRect(x, 6 * e - 30, m.tw, e - 10);
        out.minTimeBox = QRect(x, 7 * e - 40, boxW, e);
    }
    return out;
}
