/*
 * Keeps one entry per distinct format text, so equal texts share an id.
 */
#include "workbook/workbook_model.h"

#include "workbook/workbook_error.h"

#include <algorithm>
#include <limits>

FormatId WorkbookModel::formatId(const QString& format)
{
    const auto it = std::find(formats.begin(), formats.end(), format);
    if (it != formats.end())
        return FormatId(it - formats.begin());
    // A size equal to the maximum still passes: the new id is that size.
    if (formats.size() > std::numeric_limits<FormatId>::max())
        throw WorkbookError(QStringLiteral("The workbook has too many number formats."));
    formats.push_back(format);
    return FormatId(formats.size() - 1);
}
