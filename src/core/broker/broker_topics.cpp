/*
 * Builds the topics, JSON payloads and client id for publishing one meter over MQTT, as plain
 * strings and with no state kept between calls. A port path becomes the meter id in meterIdFor,
 * and that id then goes into the topics, the payloads and the client id. The builders depend on
 * one another through field names: discoveryConfig writes templates that read "quantity" and
 * "base_number" from readingPayload and "state" from statusPayload and offlineWill, so a renamed
 * field has to change on both sides.
 */
#include "core/broker/broker_topics.h"

#include "core/meter/decimal_text.h"
#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"
#include "core/record/record_row.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

constexpr int MaxClientIdLength = 23;

} // namespace

// A dropped character only sets a flag, and the '_' is written when the next kept character
// arrives. So a run gives one '_' and a run at either end gives none: "bench 1/(a)" becomes
// "bench_1_a".
QString topicSafeId(const QString& text)
{
    QString out;
    bool gap = false;
    for (const QChar c : text) {
        const bool keep = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') ||
                          c == QLatin1Char('_');
        if (!keep) {
            gap = true;
            continue;
        }
        if (gap && !out.isEmpty() && !out.endsWith(QLatin1Char('_')) && c != QLatin1Char('_'))
            out += QLatin1Char('_');
        gap = false;
        out += c;
    }
    // The gap rule adds no '_' at the ends, but one that stood in the text itself passes the loop
    // and has to go here.
    while (out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("meter") : out;
}

QString meterIdFor(const QString& byIdPath, const QString& devicePath)
{
    const QString path = byIdPath.isEmpty() ? devicePath : byIdPath;
    return topicSafeId(QFileInfo(path).fileName());
}

namespace {

// Letters, digits and '-' only, at most `length` of them.
QString clientIdPart(const QString& text, qsizetype length)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() == length)
            break;
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-')))
            out += c;
    }
    // A cut can end on a '-', which would double the one clientIdFor joins with. The part may then
    // be shorter than `length`.
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

} // namespace

QString clientIdFor(const QString& meterId, const QString& hostName, const QString& random)
{
    // The random part whole, then the host's first letters, the meter the rest.
    const QString tag = clientIdPart(random, 8);
    const QString host = clientIdPart(hostName.section(QLatin1Char('.'), 0, 0), 6);
    // The 2 stands for both joining dashes. A tag of 4 and a host of 6 leave the meter 23 - 4 - 2
    // - 6 = 11 characters; the longest tag, 8, still leaves 7, so the 3 hash digits below fit.
    const qsizetype room = MaxClientIdLength - tag.size() - 2 - host.size();
    QString meter = clientIdPart(meterId, meterId.size());
    if (meter.size() > room) {
        // A hash of the whole keeps two long ids that share a beginning apart.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(meterId.toUtf8(), QCryptographicHash::Sha1).toHex().left(3));
        meter = meter.left(room - hash.size()) + hash;
    }
    QString id = meter;
    if (!host.isEmpty())
        id += QLatin1Char('-') + host;
    return id + QLatin1Char('-') + tag;
}

QString randomClientTag()
{
    // sizeof counts the closing NUL, hence the - 1 below; bounded() excludes its limit, so the
    // index runs from 0 to 35.
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 4; ++i)
        tag += QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet - 1))]);
    return tag;
}

QString readingTopic(const QString& prefix, const QString& meterId)
{
    return prefix + QLatin1Char('/') + meterId + QStringLiteral("/reading");
}

QString statusTopic(const QString& prefix, const QString& meterId)
{
    return prefix + QLatin1Char('/') + meterId + QStringLiteral("/status");
}

QByteArray statusPayload(bool online, const QString& meterId, const QString& host,
                         const QString& line, const LocalTime& time)
{
    // One arg() call fills the four places at once, so a "%1" inside an id or a host name stays
    // text and is not taken for a place.
    QString json =
        QStringLiteral("{\"state\":%1,\"meter\":%2,\"host\":%3,\"time\":%4")
            .arg(jsonString(online ? QStringLiteral("online") : QStringLiteral("offline")),
                 jsonString(meterId), jsonString(host), jsonString(isoDateTime(time)));
    if (!line.isEmpty())
        json += QStringLiteral(",\"line\":") + jsonString(line);
    return (json + QLatin1Char('}')).toUtf8();
}

QByteArray offlineWill(const QString& meterId, const QString& host)
{
    return QStringLiteral("{\"state\":\"offline\",\"meter\":%1,\"host\":%2}")
        .arg(jsonString(meterId), jsonString(host))
        .toUtf8();
}

QByteArray readingPayload(const LocalTime& time, std::uint64_t index, const MeterReading& reading)
{
    QString line = recordLine(RecordFormat::Jsonl, time, index, reading);
    line.chop(2); // "}\n": the fields below go inside the object
    const FunctionFacts& function = functionFacts(reading.mode);
    const QuantityFacts& quantity = quantityFacts(function.quantity);
    // An overload has no number, hence null without quotes. Otherwise the decimals shift with the
    // power: 12.34 mV has two, and 0.01234 V needs five to keep the same digits.
    const QString base =
        isOverload(reading.value)
            ? QStringLiteral("null")
            : fixedDecimalText(readingBaseValue(reading),
                               decimalsInPower(reading.decimals, function.power, 0));
    line += QStringLiteral(",\"quantity\":%1,\"base_number\":%2,\"base_unit\":%3}")
                .arg(jsonString(quantity.id), base, jsonString(quantity.unit));
    return line.toUtf8();
}

QString discoveryTopic(const QString& meterId, Quantity quantity)
{
    return QStringLiteral("%1/sensor/%2_%3/config")
        .arg(QLatin1String(DiscoveryPrefix), meterId, quantityFacts(quantity).id);
}

QByteArray discoveryConfig(const QString& prefix, const QString& meterId, Quantity quantity)
{
    const QuantityFacts& facts = quantityFacts(quantity);
    const QString& unit = facts.brokerUnit;
    const QString uniqueId = QStringLiteral("orvex_%1_%2").arg(meterId, facts.id);
    // The id holds letters and '_' only (the quantity table's own), so it stands in a
    // Jinja string as it is. An overload's null renders as None: unknown.
    const QString valueTemplate =
        QStringLiteral("{% if value_json.quantity == '%1' %}{{ value_json.base_number }}"
                       "{% else %}{{ this.state }}{% endif %}")
            .arg(facts.id);

    // The optional pieces below end with their own comma and state_class follows in any case, so
    // the JSON stays valid when the unit or the device class is left out.
    QString json = QStringLiteral("{\"name\":%1,\"unique_id\":%2,\"object_id\":%2,"
                                  "\"state_topic\":%3,\"value_template\":%4,")
                       .arg(jsonString(facts.name), jsonString(uniqueId),
                            jsonString(readingTopic(prefix, meterId)), jsonString(valueTemplate));
    if (!unit.isEmpty())
        json += QStringLiteral("\"unit_of_measurement\":%1,").arg(jsonString(unit));
    if (!facts.deviceClass.isEmpty())
        json += QStringLiteral("\"device_class\":%1,").arg(jsonString(facts.deviceClass));
    // The words online and offline must match the state that statusPayload and offlineWill write.
    // The identifier holds the meter id without the quantity, so the sensors of one meter share
    // one device.
    json += QStringLiteral("\"state_class\":\"measurement\","
                           "\"availability_topic\":%1,"
                           "\"availability_template\":\"{{ value_json.state }}\","
                           "\"payload_available\":\"online\",\"payload_not_available\":\"offline\","
                           "\"device\":{\"identifiers\":[%2],\"name\":%3,\"model\":\"digital "
                           "multimeter\",\"manufacturer\":\"orvex\"}}")
                .arg(jsonString(statusTopic(prefix, meterId)),
                     jsonString(QStringLiteral("orvex_") + meterId),
                     jsonString(QStringLiteral("Meter ") + meterId));
    return json.toUtf8();
}
