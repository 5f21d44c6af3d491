#include "core/export/export_file_name.h"

#include <QRegularExpression>

QString filterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+))"));
    return pattern.match(filter).captured(1);
}

QString withFilterSuffix(const QString& path, const QString& filter)
{
    const QString suffix = filterSuffix(filter);
    const QString name = path.section(QLatin1Char('/'), -1);
    if (suffix.isEmpty() || name.isEmpty())
        return path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return path; // it has an extension of its own
    return path + (name.endsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix);
}

QString withExportSuffix(const QString& path, const QString& filter)
{
    const QString suffix = filterSuffix(filter);
    if (suffix.isEmpty())
        return path;
    const QString dotted = QLatin1Char('.') + suffix;
    return path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}
