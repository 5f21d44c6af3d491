#pragma once

// orvex-record driven as a user drives it: a process on a simulated meter's
// pseudo-terminal, its output read back and parsed independently of the
// formatting code (JSON through QJsonDocument, CSV by its quoting rules).

#include "../link/meter_scripts.h"
#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"
#include "link/meter_simulator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

// The environment of a program run under the locale with a decimal comma that
// the build made for the tests (tests/CMakeLists.txt).
inline QProcessEnvironment commaLocaleEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral(ORVEX_COMMA_LOCALE));
    environment.insert(QStringLiteral("LOCPATH"), QStringLiteral(ORVEX_TEST_LOCPATH));
    return environment;
}

// Empty when a program started in `environment` gets a decimal comma from the C
// library, as locale(1) reports it; otherwise what it gets. A run meant to be
// under a comma must not pass because the locale quietly failed to load.
inline QString commaLocaleProblem(const QProcessEnvironment& environment)
{
    QProcess locale;
    locale.setProcessEnvironment(environment);
    locale.start(QStringLiteral("locale"), {QStringLiteral("decimal_point")});
    if (!locale.waitForFinished(10000) || locale.exitCode() != 0)
        return QStringLiteral("locale(1) did not answer: ") + locale.errorString();
    const QString point = QString::fromUtf8(locale.readAllStandardOutput()).trimmed();
    if (point == QLatin1String(","))
        return {};
    return QStringLiteral("%1 from LOCPATH=%2 gives '%3' as the decimal point (%4)")
        .arg(environment.value(QStringLiteral("LC_ALL")),
             environment.value(QStringLiteral("LOCPATH")), point,
             QString::fromUtf8(locale.readAllStandardError()).trimmed());
}

// What the list shows for a frame: its decoded reading's row texts.
inline MeterReading readingOf(const ReadingFrame& frame)
{
    MeterReading reading;
    decodeDigits(frame, reading);
    classifyMode(frame, reading);
    return reading;
}

struct WrittenRow {
    QString time, index, value, number, type, unit;
};

struct WrittenOutput {
    QStringList header;           // tsv and csv
    std::vector<WrittenRow> rows; // in order
    QStringList notes;            // comments ("# ...") or jsonl event names, in order
    QStringList lineKinds;        // "row" or "note" for each line, in order
    bool endsWithLineBreak = true;
    QString problem; // a line that could not be parsed
};

// RFC 4180 fields of one line.
inline QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// A text of line protocol without its backslash escapes.
inline QString influxUnescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += text[i] == QLatin1Char('\\') && i + 1 < text.size() ? text[++i] : text[i];
    return out;
}

// One InfluxDB line as line protocol reads it: the tags, the fields index (an
// integer), value (a string) and number (a float with '.' as its point, left out
// for an overload), and the time in nanoseconds, here made the row's local time.
inline std::optional<WrittenRow> influxRow(const QString& line)
{
    // (Plain literals: moc does not read raw strings.)
    static const QRegularExpression shape(QStringLiteral(
        "^orvex((?:,[a-z]+=(?:[^ ,=\\\\]|\\\\.)+)*) index=(\\d+)i,"
        "value=\"((?:[^\"\\\\]|\\\\.)*)\"(?:,number=(-?\\d+(?:\\.\\d+)?))? (\\d+)$"));
    static const QRegularExpression tag(QStringLiteral(",([a-z]+)=((?:[^ ,=\\\\]|\\\\.)+)"));
    const QRegularExpressionMatch m = shape.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    WrittenRow row;
    for (auto it = tag.globalMatch(m.captured(1)); it.hasNext();) {
        const QRegularExpressionMatch t = it.next();
        if (t.captured(1) == QLatin1String("function"))
            row.type = influxUnescaped(t.captured(2));
        else if (t.captured(1) == QLatin1String("unit"))
            row.unit = influxUnescaped(t.captured(2));
    }
    row.index = m.captured(2);
    row.value = influxUnescaped(m.captured(3));
    row.number = m.captured(4);
    const qint64 ms = m.captured(5).toLongLong() / 1000000;
    row.time = isoDateTime(LocalTime::fromDateTime(QDateTime::fromMSecsSinceEpoch(ms)));
    return row;
}

inline WrittenOutput parseOutput(RecordFormat format, const QByteArray& bytes)
{
    WrittenOutput out;
    const QString text = QString::fromUtf8(bytes);
    out.endsWithLineBreak = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    bool headerSeen = format == RecordFormat::Jsonl;
    for (const QString& line : lines) {
        if (format == RecordFormat::Jsonl) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.isEmpty()) {
                out.problem = line;
                continue;
            }
            if (o.contains(QStringLiteral("event"))) {
                out.notes << o.value(QStringLiteral("event")).toString();
                out.lineKinds << QStringLiteral("note");
                continue;
            }
            const QJsonValue number = o.value(QStringLiteral("number"));
            out.rows.push_back({o.value(QStringLiteral("time")).toString(),
                                QString::number(o.value(QStringLiteral("index")).toInteger()),
                                o.value(QStringLiteral("value")).toString(),
                                number.isNull() ? QString() : QString::number(number.toDouble()),
                                o.value(QStringLiteral("function")).toString(),
                                o.value(QStringLiteral("unit")).toString()});
            out.lineKinds << QStringLiteral("row");
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            out.notes << line;
            out.lineKinds << QStringLiteral("note");
            continue;
        }
        if (format == RecordFormat::Influx) {
            if (std::optional<WrittenRow> row = influxRow(line)) {
                out.rows.push_back(*row);
                out.lineKinds << QStringLiteral("row");
            } else {
                out.problem = line;
            }
            continue;
        }
        const QStringList fields =
            format == RecordFormat::Csv ? csvFields(line) : line.split(QLatin1Char('\t'));
        if (fields.size() != 6) {
            out.problem = line;
            continue;
        }
        if (!headerSeen) {
            out.header = fields;
            headerSeen = true;
            continue;
        }
        out.rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
        out.lineKinds << QStringLiteral("row");
    }
    return out;
}

// A number text as a number again ("1.500" and a JSON 1.5 alike); empty stays empty.
inline QString sameNumber(const QString& text)
{
    return text.isEmpty() ? text : QString::number(text.toDouble());
}

// A row is what the readings list shows for `reading` at `index`, with the
// reading's number and unit and a local ISO 8601 time with milliseconds and
// the UTC offset.
inline bool rowShows(const WrittenRow& row, std::uint64_t index, const MeterReading& reading,
                     QString* why)
{
    const RowTexts list = rowTexts(index, {reading.value, 0, reading.decimals, reading.mode});
    const QString number = isOverload(reading.value)
                               ? QString()
                               : sameNumber(formatValue(reading.value, reading.decimals));
    const QString unit = functionFacts(reading.mode).unit;
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    const bool timeOk = iso.match(row.time).hasMatch() &&
                        QDateTime::fromString(row.time, Qt::ISODateWithMs).isValid();
    if (row.index == list.index && row.value == list.value && row.type == list.type &&
        sameNumber(row.number) == number && row.unit == unit && timeOk)
        return true;
    *why = QStringLiteral("written: %1 | %2 | %3 | %4 | %5 | %6; the list shows %7 | %8 | %9")
               .arg(row.time, row.index, row.value, row.number, row.type, row.unit, list.index,
                    list.value, list.type);
    return false;
}

// One run of orvex-record.
class Recorder {
public:
    ~Recorder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(ORVEX_RECORD_EXE));
        process.setArguments(arguments);
        process.start();
    }

    // Waits until stderr holds `text` (the recorder says "recording ..." once
    // the port is open and its buffers emptied).
    bool waitForNote(const QString& text, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!errors().contains(text)) {
            if (process.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
                return false;
            process.waitForReadyRead(100);
            collect();
        }
        return true;
    }

    bool finish(int timeoutMs = 30000)
    {
        const bool ended = process.waitForFinished(timeoutMs);
        collect();
        return ended;
    }

    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    QString errors() const { return QString::fromUtf8(stderr_); }
    const QByteArray& output()
    {
        collect();
        return stdout_;
    }

    QProcess process;

private:
    void collect()
    {
        stdout_ += process.readAllStandardOutput();
        stderr_ += process.readAllStandardError();
    }

    QByteArray stdout_;
    QByteArray stderr_;
};

// Waits until `path` holds at least `rows` lines after the header.
inline bool waitForFileRows(const QString& path, int rows, RecordFormat format = RecordFormat::Tsv,
                            int timeoutMs = 20000)
{
    const int header = recordHeader(format).isEmpty() ? 0 : 1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= rows + header)
            return true;
        QTest::qWait(50);
    }
    return false;
}
