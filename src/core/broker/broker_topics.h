#pragma once

// What a meter publishes and where: its id made safe for a topic, the reading
// and status topics, the reading and status payloads and one Home Assistant
// discovery config per quantity. Pure texts: the publisher sends them as they are.

#include "core/meter/frame_decoder.h"
#include "core/meter/function_facts.h"
#include "core/record/local_time.h"

#include <QByteArray>
#include <QString>

inline constexpr const char* DiscoveryPrefix = "homeassistant";

// Letters, digits, '-' and '_' kept; every run of anything else becomes one '_'
// (none beside an '_' already there);
// no '_' at the ends. A topic level and a discovery object id at once. Empty
// text gives "meter".
QString topicSafeId(const QString& text);

// The meter's id: the port's stable name under /dev/serial/by-id if it has one,
// else its device's name ("ttyUSB0"), made safe for a topic.
QString meterIdFor(const QString& byIdPath, const QString& devicePath);

// The client id the broker knows this recorder by: "<meter>-<host>-<random>".
// A broker drops the older of two connections with one id, and two recorders
// may well share a meter id (ttyUSB0, or an adapter without a serial number),
// so the host name and a random part (a few letters and digits, made once per
// run) keep them apart. Brokers may refuse ids over 23 characters or with other
// characters than letters and digits: the meter and the host are cut to fit and
// keep only letters, digits and '-'.
QString clientIdFor(const QString& meterId, const QString& hostName, const QString& random);

// Four letters and digits from the system's random source.
QString randomClientTag();

QString readingTopic(const QString& prefix, const QString& meterId);
QString statusTopic(const QString& prefix, const QString& meterId);

// {"state":"online"|"offline","meter":..,"host":..,"time":..[,"line":..]}: the
// status topic's retained payload. `host` is the recorder's machine; `line` is
// the last line event ("meter reconnected"), empty for none.
QByteArray statusPayload(bool online, const QString& meterId, const QString& host,
                         const QString& line, const LocalTime& time);
// The last will: no time, because the broker sends it when we cannot.
QByteArray offlineWill(const QString& meterId, const QString& host);

// A reading as the reading topic carries it: the jsonl record line's object, its
// fields as they are, and after them the quantity's id, the number in the
// quantity's base unit (null for an overload) and that unit:
// ..."function":"DCV mV","unit":"mV","quantity":"dc_voltage","base_number":0.01234,
// "base_unit":"V"}. No line break.
QByteArray readingPayload(const LocalTime& time, std::uint64_t index, const MeterReading& reading);

// homeassistant/sensor/<meter>_<quantity>/config: "bench1_dc_voltage".
QString discoveryTopic(const QString& meterId, Quantity quantity);

// The sensor config for one quantity of one meter: state from the reading topic
// in the quantity's base unit, so an autorange ("DCV V" to "DCV mV") stays one
// sensor; only readings of this quantity (a reading of another one keeps the
// sensor's state, so a sensor never shows a number in another unit); the unit and
// device class Home Assistant knows, availability from the status topic, and a
// device block that groups the meter's sensors.
QByteArray discoveryConfig(const QString& prefix, const QString& meterId, Quantity quantity);
