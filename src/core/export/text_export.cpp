#include "core/export/text_export.h"

#include "core/export/export_file_name.h"
#include "core/export/export_pause.h"
#include "core/system/save_file.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype WriteChunk = 256 * 1024;

// Copies UTF-16 code units to `out`, low byte first.
char* putUtf16Le(char* out, QStringView text)
{
    const qsizetype bytes = text.size() * qsizetype(sizeof(char16_t));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        std::memcpy(out, text.utf16(), std::size_t(bytes));
    else
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out);
    return out + bytes;
}

// Empty when the file is complete on disk; otherwise the system's reason.
QString writeRows(const QString& path, const std::vector<RowTexts>& rows)
{
    QSaveFile file(path);
    if (QString error = openForSaving(file); !error.isEmpty())
        return error;
    QByteArray chunk;
    chunk.reserve(WriteChunk + 4096);
    for (const RowTexts& row : rows) {
        appendTextLine(chunk, row);
        if (chunk.size() >= WriteChunk) {
            if (QString error = writeWhole(file, chunk); !error.isEmpty())
                return error; // the temporary file is discarded
            chunk.resize(0);  // keeps its capacity
        }
    }
    if (QString error = writeWhole(file, chunk); !error.isEmpty())
        return error;
    return commitSaved(file);
}

} // namespace

void appendTextLine(QByteArray& out, const RowTexts& row)
{
    static constexpr QStringView Tab = u"\t";
    static constexpr QStringView LineEnd = u"\r\n";
    const QStringView cells[] = {row.index, row.value, row.type, row.time};
    qsizetype units = LineEnd.size();
    for (QStringView cell : cells)
        units += cell.size() + Tab.size();

    const qsizetype at = out.size();
    out.resize(at + units * qsizetype(sizeof(char16_t)));
    char* to = out.data() + at;
    for (QStringView cell : cells) {
        to = putUtf16Le(to, cell);
        to = putUtf16Le(to, Tab);
    }
    putUtf16Le(to, LineEnd);
}

QByteArray textFileBytes(std::span<const RowTexts> rows)
{
    QByteArray out;
    for (const RowTexts& row : rows)
        appendTextLine(out, row);
    return out;
}

ExportOutcome saveTextFile(ExportHost& host, qsizetype rowCount, const RowTextSource& rowAt)
{
    const QString chosen =
        host.chooseSaveFile(QString::fromLatin1(TextExportFilter), ExportHost::Overwrite::DontAsk);
    if (chosen.isEmpty())
        return ExportOutcome::Cancelled;
    const QString path = withExportSuffix(chosen, QString::fromLatin1(TextExportFilter));

    // Held still only while the rows are copied; the file is written from the copy.
    std::vector<RowTexts> rows;
    {
        ExportPause pause(host);
        host.setStatusText(QString::fromLatin1(TextExportStarted));
        rows.reserve(std::size_t(std::max<qsizetype>(rowCount, 0)));
        for (qsizetype r = 0; r < rowCount; ++r)
            rows.push_back(rowAt(r));
    }

    auto outcome = std::make_shared<ExportOutcome>(ExportOutcome::Pending);
    host.runInBackground([path, rows = std::move(rows)] { return writeRows(path, rows); },
                         [&host, path, outcome](const QString& error) {
                             if (error.isEmpty()) {
                                 host.setStatusText(QString::fromLatin1(TextExportSaved));
                                 *outcome = ExportOutcome::Saved;
                                 return;
                             }
                             host.setStatusText(QString::fromLatin1(TextExportFailed));
                             host.showMessage(QString::fromLatin1(TextExportFailed) +
                                                  QLatin1Char('\n') + path + QStringLiteral(": ") +
                                                  error,
                                              QStringLiteral("error"), MessageKind::Error);
                             *outcome = ExportOutcome::Failed;
                         });
    return *outcome;
}
