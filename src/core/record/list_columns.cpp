#include "core/record/list_columns.h"

#include <algorithm>

std::array<int, ListColumnCount> listColumnWidths(int viewWidth)
{
    const int shared = std::max(0, (viewWidth - IndexColumnWidth - TimeColumnWidth) / 2);
    return {IndexColumnWidth, shared, shared, TimeColumnWidth};
}
