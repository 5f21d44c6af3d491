#include "core/export/graph_export.h"

#include "core/system/save_file.h"

#include <memory>

namespace {

ExportOutcome failed(ExportHost& host, const QString& reason)
{
    host.setStatusText(QString::fromLatin1(GraphExportFailed));
    host.showMessage(QString::fromLatin1(GraphExportFailed) + QLatin1Char('\n') + reason,
                     QStringLiteral("error"), MessageKind::Error);
    return ExportOutcome::Failed;
}

} // namespace

ExportOutcome exportGraphFile(ExportHost& host, const PixelRows& picture)
{
    // Encoded before the dialog shows: the file holds the picture as it was asked for.
    const QByteArray bytes = encodeBmp(picture);
    if (bytes.isEmpty())
        return failed(host, QStringLiteral("the graph has no pixels a bitmap file can hold"));
    const QString path =
        host.chooseSaveFile(QString::fromLatin1(GraphExportFilter), ExportHost::Overwrite::Ask);
    if (path.isEmpty())
        return ExportOutcome::Cancelled;
    auto outcome = std::make_shared<ExportOutcome>(ExportOutcome::Pending);
    host.runInBackground([path, bytes] { return saveWhole(path, bytes); },
                         [&host, path, outcome](const QString& error) {
                             *outcome = error.isEmpty()
                                            ? ExportOutcome::Saved
                                            : failed(host, path + QStringLiteral(": ") + error);
                         });
    return *outcome;
}
