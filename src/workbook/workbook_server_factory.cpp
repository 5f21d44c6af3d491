/*
 * Builds a separate engine, owned by the caller, for each request matching the name exactly.
 */
#include "workbook/workbook_server_factory.h"

#include "workbook/workbook_engine.h"

std::unique_ptr<WorkbookServer> createWorkbookServer(const QString& programmaticName)
{
    if (programmaticName == SpreadsheetServerName)
        return std::make_unique<WorkbookEngine>();
    return nullptr;
}
