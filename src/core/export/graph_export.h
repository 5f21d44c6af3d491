#pragma once

// "Export Graph": saves an already-rendered picture of the graph as a bitmap file.

#include "core/export/bmp_writer.h"
#include "core/export/export_host.h"

inline constexpr char GraphExportFilter[] = "*.bmp";
inline constexpr char GraphExportFailed[] = "export graph failed";

// Asks for a path (confirming before an existing file is replaced) and writes the
// picture there, as the path was given, through a temporary file that replaces
// the target only when complete (on a worker, in the window: Pending, and the
// host must outlive it). A failure is shown with the system's reason.
ExportOutcome exportGraphFile(ExportHost& host, const PixelRows& picture);
