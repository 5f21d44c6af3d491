/*
 * Exports rows as tab-separated UTF-16LE text. saveTextFile asks the host for a path, pauses it,
 * and has writeRows pull one row at a time from the callback, gather the encoded lines into chunks
 * and commit them through QSaveFile. An error text travels back up, empty meaning success, and
 * decides the status and outcome. textFileBytes builds the same bytes in memory.
 */
#include "core/text_export.h"

#include "core/save_file.h"

#include <QSysInfo>
#include <QtEndian>

namespace {

// The size at which gathered lines are written out; with 80-byte lines that is about every 3277
// rows.
constexpr qsizetype WriteChunk = 256 * 1024;

void appendUtf16Le(QByteArray& out, QStringView text)
{
    // size() counts UTF-16 units, not characters, so 5 units take 10 bytes.
    const qsizetype bytes = text.size() * qsizetype(sizeof(char16_t));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // On a little-endian machine the text already lies in memory as the file needs it, so it
        // is copied unswapped.
        out.append(reinterpret_cast<const char*>(text.utf16()), bytes);
    } else {
        const qsizetype at = out.size();
        out.resize(at + bytes);
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + at);
    }
}

// The tab follows every cell, the last included, so a line ends in tab, CR, LF. The cell "1"
// becomes the bytes 31 00 09 00.
void appendCell(QByteArray& out, QStringView text)
{
    appendUtf16Le(out, text);
    appendUtf16Le(out, u"\t");
}

// Empty when the file is complete on disk; otherwise the system's reason.
QString writeRows(const QString& path, qsizetype rowCount, const RowTextSource& rowAt)
{
    QSaveFile file(path);
    if (QString error = openForSaving(file); !error.isEmpty())
        return error;
    QByteArray chunk;
    chunk.reserve(WriteChunk + 4096);
    for (qsizetype r = 0; r < rowCount; ++r) {
        appendTextLine(chunk, rowAt(r));
        // Tested after a whole line is added, so a chunk may run past WriteChunk; the extra 4096
        // bytes reserved above leave room for that.
        if (chunk.size() >= WriteChunk) {
            if (QString error = writeWhole(file, chunk); !error.isEmpty())
                return error; // the temporary file is discarded
            chunk.clear();
        }
    }
    // Writes what is left below a full chunk. With no rows the chunk is empty, nothing is written,
    // and an empty file is committed.
    if (QString error = writeWhole(file, chunk); !error.isEmpty())
        return error;
    return commitSaved(file);
}

// Clears the paused flag however the export ends.
class PauseGuard {
public:
    explicit PauseGuard(ExportHost& host) : host_(host) { host_.setPaused(true); }
    ~PauseGuard() { release(); }
    PauseGuard(const PauseGuard&) = delete;
    PauseGuard& operator=(const PauseGuard&) = delete;

    void release()
    {
        // Makes a second call harmless: the destructor calls release() again after an early one.
        if (held_)
            host_.setPaused(false);
        held_ = false;
    }

private:
    ExportHost& host_;
    bool held_ = true;
};

} // namespace

void appendTextLine(QByteArray& out, const RowTexts& row)
{
    appendCell(out, row.index);
    appendCell(out, row.value);
    appendCell(out, row.type);
    appendCell(out, row.time);
    appendUtf16Le(out, u"\r\n");
}

QByteArray textFileBytes(std::span<const RowTexts> rows)
{
    QByteArray out;
    for (const RowTexts& row : rows)
        appendTextLine(out, row);
    return out;
}

QString withTextSuffix(const QString& path)
{
    static const QString suffix = QStringLiteral(".txt");
    // "LOG.TXT" stays as it is, while "log.csv" becomes "log.csv.txt".
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

ExportOutcome saveTextFile(ExportHost& host, qsizetype rowCount, const RowTextSource& rowAt)
{
    const QString chosen =
        host.chooseSaveFile(QString::fromLatin1(TextExportFilter), ExportHost::Overwrite::DontAsk);
    // An empty path means the user cancelled; it is tested before the suffix is added, which would
    // make it ".txt".
    if (chosen.isEmpty())
        return ExportOutcome::Cancelled;
    const QString path = withTextSuffix(chosen);

    PauseGuard pause(host);
    host.setStatusText(QString::fromLatin1(TextExportStarted));
    const QString error = writeRows(path, rowCount, rowAt);
    pause.release(); // recording resumes before any message waits for the user

    if (error.isEmpty()) {
        host.setStatusText(QString::fromLatin1(TextExportSaved));
        return ExportOutcome::Saved;
    }
    host.setStatusText(QString::fromLatin1(TextExportFailed));
    host.showMessage(QString::fromLatin1(TextExportFailed) + QLatin1Char('\n') + path +
                         QStringLiteral(": ") + error,
                     QStringLiteral("error"));
    return ExportOutcome::Failed;
}
