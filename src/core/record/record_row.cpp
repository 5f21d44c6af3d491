/*
 * Builds the text lines of a recording: a header, one line for each reading and one for each
 * change of the serial line, in four formats. recordLine() makes the plain texts once, then a
 * switch hands them to the escaping and joining rules of the chosen format; recordEventLine()
 * writes an object for jsonl and a "#" comment for the rest. A number text left empty by
 * numberText() marks an overload for every format. Nothing is kept between calls, so they may come
 * in any order, and each finished line carries its own line break.
 */
#include "core/record/record_row.h"

#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"

#include <QStringList>

#include <cstdlib>
#include <utility>

namespace {

// Labels and reasons hold no tabs or line breaks today; one that did would break
// the row apart.
QString tsvField(QString text)
{
    // The text was passed by value, so it is edited in place without touching the caller's string.
    // One character replaces one character: "a\tb" becomes "a b".
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// The value of the "event" field in jsonl; the comment lines use eventWords() instead. Whatever is
// not Lost reads as restored, so a third LineEvent would need a case in both.
QString eventName(LineEvent event)
{
    return event == LineEvent::Lost ? QStringLiteral("lineLost") : QStringLiteral("lineRestored");
}

QString eventWords(LineEvent event)
{
    return event == LineEvent::Lost ? QStringLiteral("line lost") : QStringLiteral("line restored");
}

// Line protocol escapes commas, equals signs and blanks in tags with a backslash.
QString influxTag(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('=') || c == QLatin1Char(' '))
            out += QLatin1Char('\\');
        out += c == QLatin1Char('\n') || c == QLatin1Char('\r') ? QLatin1Char(' ') : c;
    }
    return out;
}

// A string field stands in double quotes, where commas and blanks are plain text; only the quote
// and the backslash need escaping, unlike in influxTag().
QString influxString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// measurement,tags index=..i,value="..",number=.. nanoseconds. An empty tag value
// is not allowed, so an empty tag is left out; an overload has no number field.
QString influxLine(const LocalTime& time, const QString& index, const QString& value,
                   const QString& number, const QString& function, const QString& unit,
                   const QString& meter)
{
    QString line = QStringLiteral("orvex");
    const std::pair<const char*, QString> tags[] = {
        {"function", function}, {"meter", meter}, {"unit", unit}}; // sorted, as it prefers
    // Each tag brings its own leading comma, so a line whose tags are all empty still starts
    // correctly with "orvex index=".
    for (const auto& [key, text] : tags) {
        if (!text.isEmpty())
            line += QLatin1Char(',') + QLatin1String(key) + QLatin1Char('=') + influxTag(text);
    }
    // The leading blank ends the tags, and the "i" makes the index an integer field. Both texts go
    // into one arg() call, which fills the places in a single pass, so a "%1" inside the value
    // stays as it is.
    line += QStringLiteral(" index=%1i,value=%2").arg(index, influxString(value));
    if (!number.isEmpty())
        line += QStringLiteral(",number=") + number;
    // Milliseconds times 1000000 are nanoseconds: 1700000000000 becomes 1700000000000000000, which
    // still fits a signed 64-bit integer. This is the instant since the epoch, not the local clock
    // time that isoDateTime() shows.
    return line + QLatin1Char(' ') + QString::number(time.msecsSinceEpoch() * 1000000) +
           QLatin1Char('\n');
}

} // namespace

QString unitText(ModeIndex mode)
{
    return functionFacts(mode).unit;
}

QString isoDateTime(const LocalTime& t)
{
    // The sign is printed on its own, so the minutes are taken from the absolute offset; otherwise
    // both fields could carry a minus. An offset of -12600 s gives 210 minutes and reads "-03:30".
    const int offsetMinutes = std::abs(t.utcOffsetSeconds) / 60;
    // Each arg() fills the lowest place still open, so the calls must follow the order of the
    // numbers. The inserted texts are digits and signs without a '%', which keeps the chain from
    // meeting a false place.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7%8%9:%10")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.milliseconds, 3, 10, QLatin1Char('0'))
        .arg(t.utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString numberText(const MeterReading& reading)
{
    // The overload test comes before formatting, so its marker value is never written as a
    // measurement. The empty result becomes an empty cell in tsv and csv, null in jsonl and no
    // number field in influx.
    if (isOverload(reading.value))
        return {};
    return formatValue(reading.value, reading.decimals);
}

QString csvField(const QString& text)
{
    // front() and back() need a non-empty string, hence the isEmpty() test ahead of them. Outer
    // blanks are quoted because some readers trim unquoted fields.
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                             (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: 5" becomes "5""".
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
    // The order must match the lists joined in recordLine(), or the columns would stand under the
    // wrong names.
    const QStringList names = {QStringLiteral("Time"),     QStringLiteral("Index"),
                               QStringLiteral("Value"),    QStringLiteral("Number"),
                               QStringLiteral("Function"), QStringLiteral("Unit")};
    switch (format) {
    case RecordFormat::Tsv:
        return names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    case RecordFormat::Csv:
        return names.join(QLatin1Char(',')) + QLatin1Char('\n');
    case RecordFormat::Jsonl:
    case RecordFormat::Influx:
        break;
    }
    return {};
}

QString recordLine(RecordFormat format, const LocalTime& time, std::uint64_t index,
                   const MeterReading& reading, const QString& meter)
{
    const QString when = isoDateTime(time);
    const QString number = QString::number(index);
    const QString value = valueText(reading.value, reading.decimals);
    const QString measured = numberText(reading);
    const QString type = modeLabel(reading.mode);
    const QString unit = unitText(reading.mode);

    // The time and the index hold only digits and fixed punctuation, so they are joined without
    // escaping; value, label and unit pass through the format's own field function.
    switch (format) {
    case RecordFormat::Tsv:
        return QStringList{when, number, tsvField(value), measured, tsvField(type), tsvField(unit)}
                   .join(QLatin1Char('\t')) +
               QLatin1Char('\n');
    case RecordFormat::Csv:
        return QStringList{when, number, csvField(value), measured, csvField(type), csvField(unit)}
                   .join(QLatin1Char(',')) +
               QLatin1Char('\n');
    case RecordFormat::Influx:
        return influxLine(time, number, value, measured, type, unit, meter);
    // Leaves the switch for the return below. Its single arg() call takes all six texts in one
    // pass, so a '%' in a label cannot be mistaken for a place.
    case RecordFormat::Jsonl:
        break;
    }
    // The number text is a JSON number as it stands ("1.500", "-12"); an overload has none.
    return QStringLiteral("{\"time\":%1,\"index\":%2,\"value\":%3,\"number\":%4,\"function\":%5,"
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
        QString line = QStringLiteral("{\"time\":%1,\"event\":%2")
                           .arg(jsonString(when), jsonString(eventName(event)));
        // The key is left out when there is no reason, so a reader must not expect it in every
        // event object.
        if (!reason.isEmpty())
            line += QStringLiteral(",\"reason\":") + jsonString(reason);
        return line + QStringLiteral("}\n");
    }
    QString line = QStringLiteral("# ") + when + QLatin1Char(' ') + eventWords(event);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    // A comment is one line whatever the reason holds.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line + QLatin1Char('\n');
}
