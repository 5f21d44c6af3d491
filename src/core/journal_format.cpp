#include "core/journal_format.h"

QByteArray journalHeader()
{
    return QByteArrayLiteral("Index\tValue\tType\tTime\tDate\tNumber\n");
}

QByteArray journalLine(std::uint64_t index, const ReadingRow& row, const LocalTime& shownAt)
{
    const RowTexts texts = rowTexts(index, row);
    const QString number = isOverload(row.value) ? QString() : texts.value;
    const QString date =
        QString::asprintf("%04d-%02d-%02d", shownAt.year, shownAt.month, shownAt.day);
    const QString line = texts.index + u'\t' + texts.value + u'\t' + texts.type + u'\t' +
                         texts.time + u'\t' + date + u'\t' + number + u'\n';
    return line.toUtf8();
}

QString journalFileName(const LocalTime& started, int attempt)
{
    QString name = QString::asprintf("%04d-%02d-%02d_%02d-%02d-%02d", started.year, started.month,
                                     started.day, started.hour, started.minute, started.second);
    if (attempt > 0)
        name += QStringLiteral("_%1").arg(attempt);
    return name + QStringLiteral(".tsv");
}
