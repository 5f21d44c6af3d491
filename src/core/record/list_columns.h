#pragma once

// The readings list's column widths for a view W pixels wide: Index and Time
// fixed, Value and Type sharing the rest, so the four fill the width.

#include <array>

inline constexpr int ListColumnCount = 4;
inline constexpr int IndexColumnWidth = 70;
inline constexpr int TimeColumnWidth = 150;

std::array<int, ListColumnCount> listColumnWidths(int viewWidth);
