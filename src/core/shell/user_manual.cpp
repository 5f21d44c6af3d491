/*
 * Builds the candidate paths and the message texts for the manual by string work alone; whether a
 * file exists is not checked here.
 */
#include "core/shell/user_manual.h"

#include <QDir>

QStringList manualCandidates(const QString& programDir, const QString& installedDirFromProgram)
{
    const QDir program(programDir);
    const QString name = QLatin1String(ManualFileName);
    QStringList candidates;
    // From "/opt/bin", "../share/doc/orvex" yields "/opt/share/doc/orvex/orvex-manual.html".
    if (!installedDirFromProgram.isEmpty())
        candidates << QDir::cleanPath(
            program.filePath(installedDirFromProgram + QLatin1Char('/') + name));
    candidates << QDir::cleanPath(program.filePath(name));
    // Works because both paths were cleaned first: an installed directory of "." gives the same
    // path twice.
    candidates.removeDuplicates();
    return candidates;
}

QString manualMissingText(const QString& expectedPath)
{
    return QStringLiteral("The user manual is not installed. It belongs here:\n") + expectedPath;
}

QString manualNotOpenedText(const QString& path)
{
    return QStringLiteral("No program could open the user manual. Open it in a web browser:\n") +
           path;
}
