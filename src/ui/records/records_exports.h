#pragma once

// The records' two file exports, from the views that hold their data: the list's
// rows as a text file, the graph's picture as a bitmap file.

#include "core/export/bmp_writer.h"
#include "core/export/export_host.h"

#include <QImage>

#include <cstdint>
#include <vector>

class ReadingsModel;
class TrendGraph;

// "SAVE TXT FILE" over the list's rows.
ExportOutcome saveReadingsText(ExportHost& host, const ReadingsModel& readings);

// "Export Graph": the graph drawn afresh, then saved.
ExportOutcome exportGraph(ExportHost& host, const TrendGraph& graph);

// A picture's pixels in a 32-bit bitmap's byte order (blue, green, red, reserved 0).
struct BitmapPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    // Rows that read from bytes: valid while this object lives unchanged.
    PixelRows rows() const;
};
BitmapPixels bitmapPixels(const QImage& image);
