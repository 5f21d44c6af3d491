/*
 * Turns the text of a broker URL into a BrokerUrl, or into one error message at the first mistake.
 * parseBrokerUrl cuts the text from the outside in: the scheme, the prefix after the first '/',
 * the user before the last '@', then the host and port that remain. The order matters, because a
 * ':' means a port only once the user part is gone. brokerUrlText goes the other way, for display.
 */
#include "core/broker/broker_url.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// Leaves ok false and url at its defaults, so parts read before the mistake are not handed out.
BrokerUrlParse refused(const QString& why)
{
    BrokerUrlParse out;
    out.error = why;
    return out;
}

// Letters, digits, dots and dashes: a host name or an IPv4 address.
bool isHostName(const QString& host)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return name.match(host).hasMatch();
}

// Tests the characters, not the grouping. The ':' is required because a plain "cafe" would match
// the pattern too; the dots admit an address that ends in IPv4 form.
bool isIpv6(const QString& host)
{
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.contains(QLatin1Char(':')) && address.match(host).hasMatch();
}

// A topic is at most 65535 bytes of UTF-8; the meter's id and "/reading" follow
// the prefix, so the prefix keeps room for them.
constexpr qsizetype MaxPrefixBytes = 65535 - 512;

// A prefix is one or more topic levels: no wildcard, no empty level, nothing
// that is not printable (letters of any script and signs such as emoji are),
// and no leading '$', which brokers keep for their own topics.
QString prefixMistake(const QString& prefix)
{
    if (prefix.startsWith(QLatin1Char('$')))
        return QStringLiteral("the topic prefix may not start with '$': brokers keep $ topics "
                              "to themselves");
    // Counted in UTF-8 because the limit is in bytes: "é" is one QChar but two bytes.
    const qsizetype bytes = prefix.toUtf8().size();
    if (bytes > MaxPrefixBytes)
        return QStringLiteral("the topic prefix is %1 bytes long; a topic holds at most 65535, "
                              "so the prefix may have %2")
            .arg(bytes)
            .arg(MaxPrefixBytes);
    for (const QString& level : prefix.split(QLatin1Char('/'))) {
        if (level.isEmpty())
            return QStringLiteral("the topic prefix '%1' has an empty level").arg(prefix);
        // Goes by whole code points, since an emoji is two QChars and neither half is printable on
        // its own.
        for (const char32_t c : level.toUcs4()) {
            if (c == U'+' || c == U'#')
                return QStringLiteral("the topic prefix '%1' holds a wildcard (+ or #)")
                    .arg(prefix);
            if (QChar::isSpace(c))
                return QStringLiteral("the topic prefix '%1' holds a blank").arg(prefix);
            // The message gives the code point because the character itself cannot be shown: a
            // bell comes out as U+0007. A tab has already been caught as a blank above.
            if (!QChar::isPrint(c))
                return QStringLiteral("the topic prefix holds a control character or one that "
                                      "is not a character (U+%1)")
                    .arg(
                        QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
    }
    return {};
}

// The text as it may be shown: anything between "//" (or the start) and an '@'
// that holds a ':' is a user and a password, and the password is hidden.
QString shownUrl(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return text;
    const qsizetype slashes = text.lastIndexOf(QLatin1Char('/'), at);
    const qsizetype start = slashes < 0 ? 0 : slashes + 1;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

} // namespace

BrokerUrlParse parseBrokerUrl(const QString& text)
{
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return refused(QStringLiteral("'%1' is no URL: write mqtt://host or mqtts://host")
                           .arg(shownUrl(text)));
    const QString scheme = text.left(schemeEnd).toLower();
    BrokerUrl url;
    if (scheme == QLatin1String("mqtts")) {
        url.tls = true;
        url.port = MqttTlsPort;
    } else if (scheme != QLatin1String("mqtt")) {
        return refused(QStringLiteral("unknown scheme '%1': use mqtt:// or mqtts://")
                           .arg(text.left(schemeEnd)));
    }

    QString rest = text.mid(schemeEnd + 3);
    // Looked for in the whole rest, so a '#' in the prefix gets this message and not the wildcard
    // one.
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return refused(QStringLiteral("a broker URL takes no query or fragment ('?' or '#')"));
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    if (slash >= 0) {
        QString prefix = rest.mid(slash + 1);
        // Slashes at the end are forgiven: "bench/" gives "bench", and a lone "/" leaves nothing,
        // so the default prefix stays.
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        if (!prefix.isEmpty()) {
            if (const QString mistake = prefixMistake(prefix); !mistake.isEmpty())
                return refused(mistake);
            url.prefix = prefix;
        }
    }

    // The last '@' counts, so a user name may hold one itself: in "me@lab@host" the user is
    // "me@lab".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        if (userInfo.contains(QLatin1Char(':')))
            return refused(QStringLiteral("a password is never taken from the command line: put "
                                          "it in --mqtt-password-file FILE or in "
                                          "ORVEX_MQTT_PASSWORD"));
        if (userInfo.isEmpty())
            return refused(QStringLiteral("the user name before '@' is empty"));
        // Decoded after the ':' test, so a name that really has a colon can be given with %3A.
        url.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
    }

    QString portText;
    // The brackets keep the colons of an IPv6 address apart from the one before the port; the host
    // is stored without them.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refused(QStringLiteral("the IPv6 address in '%1' has no closing ']'").arg(text));
        url.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return refused(QStringLiteral("'%1' after the IPv6 address is no port").arg(after));
            portText = after.mid(1);
            if (portText.isEmpty())
                return refused(QStringLiteral("the port after ':' is missing"));
        }
        if (!isIpv6(url.host))
            return refused(QStringLiteral("'%1' is no IPv6 address").arg(url.host));
    } else {
        // An IPv6 address without brackets is cut at its last ':' and then refused by isHostName,
        // as the host part still holds a colon.
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        url.host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            portText = authority.mid(colon + 1);
            // Refused here because further down an empty portText means that no port was given,
            // and the default would be used.
            if (portText.isEmpty())
                return refused(QStringLiteral("the port after ':' is missing"));
        }
        if (url.host.isEmpty())
            return refused(QStringLiteral("the broker's host is missing in '%1'").arg(text));
        if (!isHostName(url.host))
            return refused(QStringLiteral("'%1' is no host name").arg(url.host));
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        // toInt alone would take a sign; this test refuses "+1883". Leading zeros pass: "01883" is
        // 1883.
        const bool digits = !portText.isEmpty() && std::all_of(portText.begin(), portText.end(),
                                                               [](QChar c) { return c.isDigit(); });
        if (!ok || !digits || port < 1 || port > 65535)
            return refused(QStringLiteral("the port must be a number from 1 to 65535, not '%1'")
                               .arg(portText));
        url.port = port;
    }
    BrokerUrlParse out;
    out.ok = true;
    out.url = url;
    return out;
}

// Puts the brackets back around an IPv6 host and names the port even when it is the default. The
// user name appears decoded, so the result is for display and not always a text that
// parseBrokerUrl would accept.
QString brokerUrlText(const BrokerUrl& url)
{
    QString text = url.tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://");
    if (!url.user.isEmpty())
        text += url.user + QLatin1Char('@');
    text += url.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host + QLatin1Char(']')
                                                : url.host;
    return text + QStringLiteral(":%1/%2").arg(url.port).arg(url.prefix);
}
