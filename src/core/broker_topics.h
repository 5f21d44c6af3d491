#pragma once

// What a meter publishes and where: its id made safe for a topic, the reading
// and status topics, the status payloads and one Home Assistant discovery config
// per measuring function. Pure texts: the publisher sends them as they are.

#include "core/local_time.h"
#include "core/mode_index.h"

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

// The client id the broker knows this meter's recorder by. Brokers may refuse
// ids over 23 characters: a long meter id is cut and ended with a hash of the
// whole, so that two long ids that share a beginning stay apart.
QString clientIdFor(const QString& meterId);

QString readingTopic(const QString& prefix, const QString& meterId);
QString statusTopic(const QString& prefix, const QString& meterId);

// {"state":"online"|"offline","meter":..,"time":..[,"line":..]}: the status
// topic's retained payload. `line` is the last line event ("meter reconnected"),
// empty for none.
QByteArray statusPayload(bool online, const QString& meterId, const QString& line,
                         const LocalTime& time);
// The last will: no time, because the broker sends it when we cannot.
QByteArray offlineWill(const QString& meterId);

// A short id for a measuring function: "dcv_v", "ohm_k", "temp_c".
QString functionId(ModeIndex mode);

// homeassistant/sensor/<meter>_<function>/config
QString discoveryTopic(const QString& meterId, ModeIndex mode);

// The sensor config for one function of one meter: state from the reading topic,
// only readings of this function (a reading of another one keeps the sensor's
// state, so a sensor never shows a number in another unit), the unit and device
// class Home Assistant knows, availability from the status topic, and a device
// block that groups the meter's sensors.
QByteArray discoveryConfig(const QString& prefix, const QString& meterId, ModeIndex mode);
