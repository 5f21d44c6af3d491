#pragma once

// Creates a workbook server by its programmatic name. The client asks for
// "Excel.Application"; tests hand the client a factory of their own.

#include "workbook/workbook_server.h"

#include <QString>

#include <functional>
#include <memory>

inline const QString SpreadsheetServerName = QStringLiteral("Excel.Application");

// Null when no server of that name can be created; may also throw WorkbookError.
using WorkbookServerFactory =
    std::function<std::unique_ptr<WorkbookServer>(const QString& programmaticName)>;

// The in-process workbook engine for SpreadsheetServerName, null for any other name.
std::unique_ptr<WorkbookServer> createWorkbookServer(const QString& programmaticName);
