#pragma once

// Everything the trend graph shows, as numbers: the full scale chosen for a
// measuring function, the scroll position that keeps the newest sample in view,
// and the picture itself (axis, grid with labels, trace, time labels) for one
// state of the store, so the widget only paints what it is given.

#include "core/meter/frame_decoder.h"
#include "core/record/sample_store.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Full-scale values by scale number, numbered as the functions' ScaleSpans and the
// dial's ranges are; 0 is not used.
inline constexpr int ScaleCount = 58;
extern const std::array<double, ScaleCount> ScaleTable;

// The scale index for the largest magnitude x of the current run: the mode's
// first candidate whose full scale is at least x, else its last. Modes outside
// the table take index 1.
std::uint16_t chooseScale(double x, ModeIndex mode);

// The vertical axis stands at this x; samples are drawn to its right, one a column.
inline constexpr int AxisX = 50;
inline constexpr int GridLineCount = 11;
// Scale labels are placed by a fixed character width, not by their measured width.
inline constexpr int ScaleLabelCharWidth = 6;
inline constexpr int ScaleLabelRight = 48;
inline constexpr int TimeLabelEvery = 55; // samples between time labels
inline constexpr int TimeLabelGap = 2;    // below the plotting area

struct PlotGeometry {
    int plotWidth = 0;  // the client width
    int plotHeight = 0; // client height * 9 / 11: the axis runs from 0 down to it
    int zeroLine = 0;   // plotHeight / 2: where 0 is drawn
};

PlotGeometry plotGeometry(QSize client);

// How many sample columns fit right of the axis.
int sampleColumns(int plotWidth);

// The scroll position after a new sample, with `samples` samples in the current
// run: just enough for the newest to land in the last column, else 0.
int followNewest(int samples, int plotWidth);

// The largest scroll position: the newest slot of a full store still reaches the
// last column.
int scrollMaximum(int plotWidth);

// Y of a value on a full scale: +S at 0, 0 at the zero line, -S at twice it.
// Off-screen values are kept finite so they can still be clipped.
std::int64_t valueY(double value, double fullScale, int zeroLine);

struct GridLine {
    QRect line;          // one pixel high, from the axis to the plot's right edge
    QString label;       // the value on the line with one decimal place ("0.8")
    QPoint labelTopLeft; // left edge by the fixed character width
};

// A vertical run of trace pixels in one column, top and bottom included.
struct TraceRun {
    int x = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const TraceRun&, const TraceRun&) = default;
};

struct TimeLabel {
    QPoint topLeft;
    QString text; // "HH:MM:SS"
};

// What the graph shows for one state; inputs in TrendView.
struct TrendView {
    ModeIndex mode = 0;
    double maxValue = 0.0; // extremes of the current run
    double minValue = 0.0;
    QSize client; // the drawing area, scroll bar excluded
    int scrollPosition = 0;
};

struct TrendPicture {
    QSize client;
    PlotGeometry geometry;
    std::uint16_t scaleIndex = 1;
    double fullScale = 4.0;
    QRect axis;
    std::array<GridLine, GridLineCount> grid;
    std::vector<TraceRun> trace; // clipped to the client area
    std::vector<TimeLabel> timeLabels;
};

// Reads only the visible window of the store: slots modeStart + scrollPosition
// onwards, at most one per sample column.
TrendPicture trendPicture(const SampleStore& store, const TrendView& view);

// The pixels of the line from (x, y1) towards (x - 1, y0), its end point left
// out: the upper half of the way in column x, the rest in column x - 1. Runs
// outside `client` are clipped or dropped.
void appendJoin(std::vector<TraceRun>& trace, int x, std::int64_t y1, std::int64_t y0,
                QSize client);

// "HH:MM:SS" below the plot.
QString timeLabelText(const LocalTime& time);

// The status-bar readout at a pointer position: the sample column counted from
// the run's first sample, and the value at the pointer's height.
QString pointerReadout(QPoint pointer, int scrollPosition, double fullScale, int zeroLine);
