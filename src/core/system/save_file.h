#pragma once

// Writing an export through QSaveFile, with the system's reason when it fails.
// The target is replaced only by a complete file, so a failure leaves an
// existing file as it was.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Each returns an empty text on success, otherwise the reason.
QString openForSaving(QSaveFile& file);
QString writeWhole(QSaveFile& file, const QByteArray& bytes);
QString commitSaved(QSaveFile& file);
// The three in turn: `bytes` as the whole of the file at `path`.
QString saveWhole(const QString& path, const QByteArray& bytes);
