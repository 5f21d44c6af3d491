#include "core/panel_layout.h"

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
    auto w = [&](int id) { return pictureSize(id).width(); };
    auto h = [&](int id) { return pictureSize(id).height(); };

    PanelLayout out;
    const int X[4] = {m.wide ? 40 : 35, m.wide ? 100 : 95, m.wide ? 160 : 155, m.wide ? 220 : 215};
    const int L = m.wide ? 5 : 0;
    const int top = (m.H - m.bh - 30 - 2 * h(135) - h(136) - h(149)) / 2;
    const int d = top + h(149) + 5;
    const int R = X[3] + w(135) + w(136);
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
        const int right = x + w(136) - 3;
        const int left = x - (w(135) + 1) / 2 - 1;
        place(Indicator::digitSegment(k, 'a'), x, d);
        place(Indicator::digitSegment(k, 'b'), right, d + h(136) / 2);
        place(Indicator::digitSegment(k, 'c'), right, d + h(135) + h(136) / 2);
        place(Indicator::digitSegment(k, 'd'), x, d + 2 * h(135) - 1);
        place(Indicator::digitSegment(k, 'e'), left, d + h(135) + h(136) / 2);
        place(Indicator::digitSegment(k, 'f'), left, d + h(136) / 2);
        place(Indicator::digitSegment(k, 'g'), x, d + h(135));
    }
    place(Indicator::Minus, X[0] - w(135) - w(160), d + h(135));
    for (int k = 1; k <= 3; ++k)
        place(Indicator::decimalPoint(k), X[k - 1] + w(136) + w(135) / 2 + 2, d + 2 * h(135));

    // The left column and the row above the digits.
    place(Indicator::Battery, L, top);
    place(Indicator::AC, L, d + h(136) + h(135) / 4);
    place(Indicator::Diode, L, d + h(135) + h(136));
    place(Indicator::Sound, L, d + h(135) + h(136) + h(135) / 2);
    place(Indicator::Auto, X[0], top);
    place(Indicator::Link, X[1] - w(135), top);
    place(Indicator::DC, X[2], top);
    place(Indicator::Rel, X[3], top);

    // The unit block right of digit 4, in four rows.
    const int row3 = d + h(135) + h(136);
    const int row4 = d + h(135) + h(136) + h(135) / 2;
    place(Indicator::Percent, R, d);
    place(Indicator::HFE, R + w(151) + 2, d);
    place(Indicator::Fahrenheit, R, d + h(151) + 2);
    place(Indicator::Celsius, R + w(146) + 2, d + h(151) + 2);
    place(Indicator::Milli, R, row3 + h(142) - h(159));
    place(Indicator::Micro, R, row3 + h(142) - h(139));
    place(Indicator::Volt, R + w(159) + 2, row3);
    place(Indicator::Ampere, R + w(159) + w(142) + 2, row3);
    place(Indicator::Nano, R + w(159) + w(142) + w(144) + 3, row3 + h(147) - h(141));
    place(Indicator::Farad, R + w(159) + w(142) + w(144) + w(141) + 4, row3);
    place(Indicator::Kilo, R, row4);
    place(Indicator::Mega, R + w(140) + 2, row4);
    place(Indicator::Ohm, R + w(140) + w(150) + 4, row4);
    place(Indicator::Hertz, R + w(140) + w(150) + w(148) + 5, row4);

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
