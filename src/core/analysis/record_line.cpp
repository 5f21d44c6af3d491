/*
 * Turns one line of text into a RecordLine. parseRecordLine strips the line break, sorts out blank
 * lines, comments and headers, and passes the rest to the parser for its format. The TSV and CSV
 * parsers differ in how they split a line and then share readingFromFields; JSON lines are read by
 * key but use the same time and number parsers. A failure comes back as a Bad line with its
 * reason, so a caller can go on with the next line.
 */
#include "core/analysis/record_line.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <charconv>
#include <vector>

namespace {

constexpr int FieldCount = 6; // time, index, value, number, function, unit

// Cuts line breaks and nothing else: a trailing tab has to survive, since it marks an empty last
// field that the field count relies on.
QByteArrayView trimmedEnd(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    return line;
}

// Does no bounds check of its own; parseIsoDateTime checks the text's length before calling it. On
// failure `out` may hold the digits read so far.
bool digitsAt(QByteArrayView text, qsizetype at, int count, int& out)
{
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

RecordLine bad(QString why)
{
    RecordLine line;
    line.kind = RecordLineKind::Bad;
    line.why = std::move(why);
    return line;
}

// A number as the meter showed it: its value and how many decimals it was shown with.
bool parseNumber(QByteArrayView text, double& value, std::uint8_t& decimals)
{
    if (text.isEmpty())
        return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars ignores the locale, so the decimal point is a dot everywhere. Requiring it to
    // stop at the end refuses trailing text such as "4.2V".
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return false;
    const qsizetype point = text.indexOf('.');
    // "1.500" has its point at 1 and size 5, giving 3 decimals; "12" has no point and gives 0. The
    // cap of 9 bounds the count before it is narrowed to eight bits.
    decimals = point < 0 ? 0 : std::uint8_t(std::min<qsizetype>(text.size() - point - 1, 9));
    return true;
}

// The measured value from the value and number fields: the number when there is
// one; an overload ("0L", "-0L") has none.
bool readingValue(QByteArrayView valueText, QByteArrayView number, RecordLine& out)
{
    // The value text matters only when the number field is empty, and then it must be one of the
    // two overload marks. Decimals keep their default of 0 in that case.
    if (number.isEmpty()) {
        if (valueText == "0L") {
            out.value = OverloadHigh;
            return true;
        }
        if (valueText == "-0L") {
            out.value = OverloadLow;
            return true;
        }
        return false;
    }
    return parseNumber(number, out.value, out.decimals);
}

// Parsing into an unsigned type refuses "-1", and a number too large for 64 bits comes back as an
// error instead of wrapping.
bool parseIndex(QByteArrayView text, std::uint64_t& index)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    return !text.isEmpty() && ec == std::errc() && ptr == text.data() + text.size();
}

// Fields are checked from left to right, so the reason names the first that fails. The kind is set
// after all the checks pass.
RecordLine readingFromFields(const QByteArrayView (&f)[FieldCount])
{
    RecordLine line;
    if (!parseIsoDateTime(f[0], line.timeMs, line.utcOffsetMin))
        return bad(QStringLiteral("not a time"));
    if (!parseIndex(f[1], line.index))
        return bad(QStringLiteral("not an index"));
    if (!readingValue(f[2], f[3], line))
        return bad(QStringLiteral("not a number"));
    line.kind = RecordLineKind::Reading;
    // The fields are views into the caller's line or CSV storage, so the text is copied to outlive
    // them.
    line.function = f[4].toByteArray();
    line.unit = f[5].toByteArray();
    return line;
}

// "# 2024-03-05T09:07:03.045+01:00 line lost: reason" or "... line restored".
RecordLine commentLine(QByteArrayView line)
{
    RecordLine out;
    // Starts as Skip and becomes an Event once both the time and the words are recognised, so an
    // ordinary comment is passed over and not reported as bad.
    out.kind = RecordLineKind::Skip;
    const QByteArrayView body = line.sliced(1).trimmed();
    const qsizetype space = body.indexOf(' ');
    if (space < 0 || !parseIsoDateTime(body.first(space), out.timeMs, out.utcOffsetMin))
        return out;
    const QByteArrayView words = body.sliced(space + 1);
    if (words.startsWith("line lost")) {
        out.lost = true;
        // 9 is the length of "line lost". With "line lost: timeout" the rest is ": timeout" and
        // the reason "timeout"; a bare "line lost" leaves the reason empty.
        const QByteArrayView rest = words.sliced(9);
        if (rest.startsWith(": "))
            out.reason = QString::fromUtf8(rest.sliced(2));
    } else if (words != "line restored") {
        return out;
    }
    out.kind = RecordLineKind::Event;
    return out;
}

RecordLine tsvLine(QByteArrayView line)
{
    QByteArrayView fields[FieldCount];
    int count = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', start);
        const QByteArrayView field = line.sliced(start, (tab < 0 ? line.size() : tab) - start);
        // Fields past the sixth are counted but not stored, which keeps the array in bounds and
        // lets the message give the real count, such as "8 fields, 6 expected". Two tabs in a row
        // give an empty field, as an overload's number needs.
        if (count < FieldCount)
            fields[count] = field;
        ++count;
        if (tab < 0)
            break;
        start = tab + 1;
    }
    if (count != FieldCount)
        return bad(QStringLiteral("%1 fields, %2 expected").arg(count).arg(FieldCount));
    return readingFromFields(fields);
}

// RFC 4180 fields of one line; quoted fields are unquoted into `storage`.
bool splitCsv(QByteArrayView line, std::vector<QByteArray>& storage)
{
    storage.clear();
    qsizetype i = 0;
    for (;;) {
        QByteArray field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return false; // no closing quote
                if (line[i] == '"') {
                    // A doubled quote stands for one quote inside the field: "a""b" in quotes on
                    // both ends becomes a"b. A single quote ends the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // After the closing quote there may be a comma or the end of the line, nothing else.
            if (i < line.size() && line[i] != ',')
                return false;
        } else {
            const qsizetype comma = line.indexOf(',', i);
            const qsizetype end = comma < 0 ? line.size() : comma;
            field = line.sliced(i, end - i).toByteArray();
            i = end;
        }
        storage.push_back(std::move(field));
        if (i >= line.size())
            return true;
        // When the comma was the last character, the loop runs once more and adds an empty field:
        // "a," gives two fields, not one.
        ++i; // the comma
    }
}

RecordLine csvLine(QByteArrayView line)
{
    // Must outlive `fields`, whose views point into these byte arrays until readingFromFields has
    // copied what it keeps.
    std::vector<QByteArray> storage;
    if (!splitCsv(line, storage))
        return bad(QStringLiteral("unclosed quote"));
    if (storage.size() != FieldCount)
        return bad(QStringLiteral("%1 fields, %2 expected").arg(storage.size()).arg(FieldCount));
    QByteArrayView fields[FieldCount];
    for (int i = 0; i < FieldCount; ++i)
        fields[i] = storage[std::size_t(i)];
    return readingFromFields(fields);
}

RecordLine jsonLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return bad(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    RecordLine out;
    if (!parseIsoDateTime(object.value(QLatin1String("time")).toString().toLatin1(), out.timeMs,
                          out.utcOffsetMin))
        return bad(QStringLiteral("not a time"));
    // Events are handled before the index is looked at, because they need none.
    if (object.contains(QLatin1String("event"))) {
        const QString event = object.value(QLatin1String("event")).toString();
        if (event != QLatin1String("lineLost") && event != QLatin1String("lineRestored"))
            return bad(QStringLiteral("unknown event"));
        out.kind = RecordLineKind::Event;
        out.lost = event == QLatin1String("lineLost");
        out.reason = object.value(QLatin1String("reason")).toString();
        return out;
    }
    const QJsonValue index = object.value(QLatin1String("index"));
    if (!index.isDouble() || index.toDouble() < 0)
        return bad(QStringLiteral("not an index"));
    out.index = std::uint64_t(index.toDouble());
    const QByteArray valueText = object.value(QLatin1String("value")).toString().toUtf8();
    const QJsonValue number = object.value(QLatin1String("number"));
    // The value text is tried first to recover the decimals: 1.500 as a JSON number would be just
    // 1.5. If that text does not parse, the JSON number is used and decimals stay 0.
    if (number.isDouble()) {
        // The number keeps the meter's decimals only in the value text ("1.500").
        if (!parseNumber(valueText, out.value, out.decimals))
            out.value = number.toDouble();
    } else if (!number.isNull() || !readingValue(valueText, {}, out)) {
        return bad(QStringLiteral("not a number"));
    }
    out.kind = RecordLineKind::Reading;
    out.function = object.value(QLatin1String("function")).toString().toUtf8();
    out.unit = object.value(QLatin1String("unit")).toString().toUtf8();
    return out;
}

// The expected header comes from recordHeader, the shared definition, so the reader follows it
// when the columns change. The match is exact: a different order or an extra column is no header.
bool isHeader(QByteArrayView line, char separator)
{
    return line == recordHeader(separator == '\t' ? RecordFormat::Tsv : RecordFormat::Csv)
                       .trimmed()
                       .toUtf8();
}

} // namespace

// Counting years from March puts the leap day last, so month lengths before it do not depend on
// the year. For 2024-03-05 the era is 5, the year in it 24 and the day in it 8770, which gives 5 *
// 146097 + 8770 - 719468 = 19787.
std::int64_t daysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil: eras of 400 years from March 1st.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + dayOfEra - 719468;
}

bool parseIsoDateTime(QByteArrayView t, std::int64_t& utcMs, std::int16_t& offsetMin)
{
    // 2024-03-05T09:07:03.045+01:00 (or Z for UTC)
    if (t.size() != 29 && t.size() != 24)
        return false;
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.')
        return false;
    int year, month, day, hour, minute, second, ms;
    if (!digitsAt(t, 0, 4, year) || !digitsAt(t, 5, 2, month) || !digitsAt(t, 8, 2, day) ||
        !digitsAt(t, 11, 2, hour) || !digitsAt(t, 14, 2, minute) || !digitsAt(t, 17, 2, second) ||
        !digitsAt(t, 20, 3, ms))
        return false;
    // Second 60 is let through for a leap second; the arithmetic below carries it into the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    int offset = 0;
    if (t.size() == 24) {
        if (t[23] != 'Z')
            return false;
    } else {
        int offHour, offMinute;
        if ((t[23] != '+' && t[23] != '-') || t[26] != ':' || !digitsAt(t, 24, 2, offHour) ||
            !digitsAt(t, 27, 2, offMinute) || offHour > 18 || offMinute > 59)
            return false;
        offset = (offHour * 60 + offMinute) * (t[23] == '-' ? -1 : 1);
    }
    const std::int64_t localMs =
        ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL +
        ms;
    // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 09:07 at
    // +01:00 is 08:07 UTC.
    utcMs = localMs - offset * 60000LL;
    offsetMin = std::int16_t(offset);
    return true;
}

RecordLine parseRecordLine(RecordFormat format, QByteArrayView line)
{
    line = trimmedEnd(line);
    // Returning here for blank lines also guarantees that front() below has a character to read.
    if (line.trimmed().isEmpty())
        return {};
    switch (format) {
    case RecordFormat::Tsv:
    case RecordFormat::Csv: {
        if (line.front() == '#')
            return commentLine(line);
        const char separator = format == RecordFormat::Tsv ? '\t' : ',';
        // Tested on every line, so a header repeated further down is passed over and not counted
        // as bad.
        if (isHeader(line, separator)) {
            RecordLine header;
            header.kind = RecordLineKind::Header;
            return header;
        }
        return format == RecordFormat::Tsv ? tsvLine(line) : csvLine(line);
    }
    case RecordFormat::Jsonl:
        return jsonLine(line);
    case RecordFormat::Influx:
        break;
    }
    return bad(QStringLiteral("not a format the reader knows"));
}

// TSV and CSV are known by their full header, JSON lines by an opening brace. A file that starts
// with a "#" comment is therefore not recognised.
std::optional<RecordFormat> detectRecordFormat(QByteArrayView firstLine)
{
    firstLine = trimmedEnd(firstLine);
    if (isHeader(firstLine, '\t'))
        return RecordFormat::Tsv;
    if (isHeader(firstLine, ','))
        return RecordFormat::Csv;
    if (firstLine.startsWith("{"))
        return RecordFormat::Jsonl;
    return std::nullopt;
}

QString knownRecordFormats()
{
    return QStringLiteral("tsv (the journal), csv, jsonl");
}
