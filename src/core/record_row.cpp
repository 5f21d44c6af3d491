/*
 * Writes readings and line events as text in three formats: tab-separated, comma-separated and one
 * JSON object a line. recordLine() prepares the six texts once and the switch then quotes and
 * joins them; recordEventLine() gives jsonl an object and the other two a "#" comment. An empty
 * text from numberText() stands for an overload throughout. The functions share no state, and each
 * line is returned complete with its line break.
 */
#include "core/record_row.h"

#include "core/reading_row.h"

#include <QStringList>

namespace {

QString unitText(ModeIndex mode)
{
    // An index at or beyond ModeCount takes the entry of Mode::None, so an unknown mode never
    // reads outside the table.
    return UnitTable[mode < ModeCount ? mode : Mode::None];
}

// Labels and reasons hold no tabs or line breaks today; one that did would break
// the row apart.
QString tsvField(QString text)
{
    // Changes the function's own copy, taken by value; "V\r\n" becomes "V" and two blanks, so the
    // length stays the same.
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// A single word for programs that read the jsonl "event" field, where eventWords() is meant for
// people reading the comment lines.
QString eventName(LineEvent event)
{
    return event == LineEvent::Lost ? QStringLiteral("lineLost") : QStringLiteral("lineRestored");
}

QString eventWords(LineEvent event)
{
    return event == LineEvent::Lost ? QStringLiteral("line lost") : QStringLiteral("line restored");
}

} // namespace

QString isoDateTime(const LocalTime& t)
{
    // The places are filled in rising order, one for each arg(), and padded with zeros: month 3
    // becomes "03" and 45 ms becomes "045". The fixed widths make the texts sort by time within
    // years of four digits. No UTC offset is written, so the text alone does not fix an instant.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.milliseconds, 3, 10, QLatin1Char('0'));
}

QString numberText(const MeterReading& reading)
{
    // Tested first so that an overload yields no number at all; recordLine() turns the empty text
    // into null for jsonl and leaves the cell empty in the other formats.
    if (isOverload(reading.value))
        return {};
    return formatValue(reading.value, reading.decimals);
}

QString csvField(const QString& text)
{
    // An empty text is left unquoted, and the isEmpty() test also keeps front() and back() from
    // being called on it.
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                             (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    // The doubling works on a copy and comes before the outer quotes: a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString recordHeader(RecordFormat format)
{
    // Same order as the fields in recordLine(); a column added or moved here must be added or
    // moved there.
    const QStringList names = {QStringLiteral("Time"),  QStringLiteral("Index"),
                               QStringLiteral("Value"), QStringLiteral("Number"),
                               QStringLiteral("Type"),  QStringLiteral("Unit")};
    switch (format) {
    case RecordFormat::Tsv:
        return names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    case RecordFormat::Csv:
        return names.join(QLatin1Char(',')) + QLatin1Char('\n');
    // Each jsonl object names its own fields, so the header is empty and can be written without a
    // special case.
    case RecordFormat::Jsonl:
        break;
    }
    return {};
}

QString recordLine(RecordFormat format, const LocalTime& time, std::uint64_t index,
                   const MeterReading& reading)
{
    const QString when = isoDateTime(time);
    const QString number = QString::number(index);
    const QString value = valueText(reading.value, reading.decimals);
    const QString measured = numberText(reading);
    const QString type = modeLabel(reading.mode);
    const QString unit = unitText(reading.mode);

    // Only value, label and unit go through the field function. The time and index are digits and
    // fixed punctuation, with nothing that could split a row.
    switch (format) {
    case RecordFormat::Tsv:
        return QStringList{when, number, tsvField(value), measured, tsvField(type), tsvField(unit)}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    case RecordFormat::Csv:
        return QStringList{when, number, csvField(value), measured, csvField(type), csvField(unit)}
                   .join(QLatin1Char(',')) +
               QLatin1Char('\n');
    // Goes on to the object below, where one arg() call inserts all six texts in a single pass;
    // chained calls could take a "%5" inside a value for a place.
    case RecordFormat::Jsonl:
        break;
    }
    // The number text is a JSON number as it stands ("1.500", "-12"); an overload has none.
    return QStringLiteral("{\"time\":%1,\"index\":%2,\"value\":%3,\"number\":%4,\"type\":%5,"
                          "\"unit\":%6}\n")
        .arg(jsonString(when), number, jsonString(value),
             measured.isEmpty() ? QStringLiteral("null") : measured, jsonString(type),
             jsonString(unit));
}

QString recordEventLine(RecordFormat format, const LocalTime& time, LineEvent event,
                        const QString& reason)
{
    const QString when = isoDateTime(time);
    if (format == RecordFormat::Jsonl) {
        // The object is left open here, so that the optional reason can be added before the
        // closing brace.
        QString line = QStringLiteral("{\"time\":%1,\"event\":%2")
                           .arg(jsonString(when), jsonString(eventName(event)));
        if (!reason.isEmpty())
            line += QStringLiteral(",\"reason\":") + jsonString(reason);
        return line + QStringLiteral("}\n");
    }
    // Gives, for example, "# 2024-03-05T09:07:03.045 line lost: " and the reason; without one, the
    // colon is left out too.
    QString line = QStringLiteral("# ") + when + QLatin1Char(' ') + eventWords(event);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    // A comment is one line whatever the reason holds.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line + QLatin1Char('\n');
}
