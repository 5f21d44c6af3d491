// Broker URLs as users write them, and the mistakes refused before anything opens.

#include "core/broker/broker_url.h"

#include <QtTest>

// Table-driven checks of parseBrokerUrl(). Qt Test fills the table from each _data slot, then runs
// the slot of the same name once per row, so every row is judged on its own. Rows in
// accepted_data() give the five fields expected, and accepted() also sends the result through
// brokerUrlText() and parses it again. Rows in refused_data() give a piece of the expected
// message, and refused() also checks that the message holds no password.
class TestBrokerUrl : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestBrokerUrl::accepted_data()
{
    // Each row streams its values in the order of these columns, and accepted() fetches them by
    // the same names and types. A new column needs a value in each row and a QFETCH of its own.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("host only: default port and prefix")
        << "mqtt://broker.lan" << false << "broker.lan" << 1883 << ""
        << "orvex";
    // The default port follows the scheme: 8883 for mqtts, 1883 for mqtt.
    QTest::newRow("TLS: its own default port") << "mqtts://broker" << true << "broker" << 8883 << ""
                                               << "orvex";
    QTest::newRow("scheme in capitals") << "MQTT://10.0.0.2" << false << "10.0.0.2" << 1883 << ""
                                        << "orvex";
    // The slash after the port ends the broker's part. The slash inside "lab/bench-3" belongs to
    // the prefix and stays.
    QTest::newRow("port, user and a prefix of two levels")
        << "mqtt://lab@10.0.0.2:11883/lab/bench-3" << false << "10.0.0.2" << 11883 << "lab"
        << "lab/bench-3";
    // With the slashes dropped nothing is left, which counts as no prefix. An empty level between
    // two others is refused instead, see "lab//bench" in refused_data().
    QTest::newRow("trailing slashes leave the default prefix")
        << "mqtt://broker//" << false << "broker" << 1883 << ""
        << "orvex";
    QTest::newRow("a trailing slash after a prefix")
        << "mqtt://broker/lab/" << false << "broker" << 1883 << ""
        << "lab";
    // The brackets keep the address's own colons apart from the one before the port. The host
    // comes out without them.
    QTest::newRow("IPv6 with a port") << "mqtts://[::1]:8884" << true << "::1" << 8884 << ""
                                      << "orvex";
    // The user ends at the literal '@', and only then does %40 become '@'. Decoding first would
    // give "a@b@h", where the end of the user is no longer clear.
    QTest::newRow("percent-encoded user") << "mqtt://a%40b@h" << false << "h" << 1883 << "a@b"
                                          << "orvex";
    QTest::newRow("lowest and highest port") << "mqtt://h:1/p" << false << "h" << 1 << ""
                                             << "p";
    QTest::newRow("highest port") << "mqtt://h:65535" << false << "h" << 65535 << ""
                                  << "orvex";
    // The emoji lies outside the 16-bit range, so QString holds it as two surrogates. A check of
    // single QChars that turned surrogates away would break this row.
    QTest::newRow("letters of other scripts and an emoji in the prefix")
        << QString::fromUtf8("mqtt://h/m\u00e9tro/\U0001F50C") << false << "h" << 1883 << ""
        << QString::fromUtf8("m\u00e9tro/\U0001F50C");
    // Only a '$' at the very start of the prefix is refused, as with "$SYS/x" in refused_data().
    QTest::newRow("a '$' inside the prefix") << "mqtt://h/lab$1" << false << "h" << 1883 << ""
                                             << "lab$1";
}

void TestBrokerUrl::accepted()
{
    QFETCH(QString, text);
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, prefix);
    const BrokerUrlParse parsed = parseBrokerUrl(text);
    // A failed check leaves the function, so the fields of a refused URL are not compared and the
    // parser's own message is printed.
    QVERIFY2(parsed.ok, qPrintable(parsed.error));
    QCOMPARE(parsed.url.tls, tls);
    QCOMPARE(parsed.url.host, host);
    QCOMPARE(parsed.url.port, port);
    QCOMPARE(parsed.url.user, user);
    QCOMPARE(parsed.url.prefix, prefix);
    // What is shown of it parses back to the same broker.
    const BrokerUrlParse again = parseBrokerUrl(brokerUrlText(parsed.url));
    QVERIFY(again.ok);
    // The parsed values are compared, not the texts, since the shown form may differ from what was
    // typed, for example in a scheme written in capitals.
    QCOMPARE(again.url, parsed.url);
}

void TestBrokerUrl::refused_data()
{
    QTest::addColumn<QString>("text");
    // Matched with contains(), so a row pins down only the part of the message that tells its
    // mistake from the others.
    QTest::addColumn<QString>("says");

    QTest::newRow("no scheme") << "broker.lan:1883"
                               << "is no URL";
    QTest::newRow("unknown scheme") << "http://broker"
                                    << "unknown scheme 'http'";
    QTest::newRow("websocket scheme") << "ws://broker"
                                      << "unknown scheme 'ws'";
    QTest::newRow("no host") << "mqtt://"
                             << "host is missing";
    QTest::newRow("no host before the port") << "mqtt://:1883"
                                             << "host is missing";
    QTest::newRow("port 0") << "mqtt://h:0"
                            << "from 1 to 65535, not '0'";
    // One past the highest port that accepted_data() lets through.
    QTest::newRow("port above the range") << "mqtt://h:65536"
                                          << "not '65536'";
    QTest::newRow("negative port") << "mqtt://h:-1"
                                   << "not '-1'";
    // "+80" read as a number is 80, which is in range, so a range check alone would let it pass.
    // The sign itself has to be refused.
    QTest::newRow("port with a sign") << "mqtt://h:+80"
                                      << "not '+80'";
    QTest::newRow("port not a number") << "mqtt://h:mqtt"
                                       << "not 'mqtt'";
    // A colon promises a port, so the scheme's default does not step in here.
    QTest::newRow("empty port") << "mqtt://h:"
                                << "port after ':' is missing";
    QTest::newRow("password in the URL") << "mqtt://u:secret@h"
                                         << "never taken from the command";
    QTest::newRow("empty user") << "mqtt://@h"
                                << "user name before '@' is empty";
    QTest::newRow("blank in the host") << "mqtt://my host"
                                       << "no host name";
    QTest::newRow("wildcard in the prefix") << "mqtt://h/lab/+"
                                            << "wildcard";
    QTest::newRow("hash in the URL") << "mqtt://h/lab#x"
                                     << "no query or fragment";
    QTest::newRow("empty topic level") << "mqtt://h/lab//bench"
                                       << "empty level";
    // Without the closing bracket nothing tells whether ":1883" is a port or part of the address.
    QTest::newRow("IPv6 unclosed") << "mqtt://[::1:1883"
                                   << "no closing ']'";
    QTest::newRow("IPv6 not an address") << "mqtt://[host]"
                                         << "no IPv6 address";
    QTest::newRow("a prefix starting with '$'") << "mqtt://h/$SYS/x"
                                                << "may not start with '$'";
    // MQTT stores a topic's length in two bytes, so 65535 bytes is the limit. Each 'a' is one byte
    // in UTF-8, hence the 70000 in the message.
    QTest::newRow("a prefix longer than a topic allows")
        << "mqtt://h/" + QString(70000, QLatin1Char('a')) << "70000 bytes long";
    QTest::newRow("a control character in the prefix")
        << QString::fromUtf8("mqtt://h/a\u0007b") << "control character";
    QTest::newRow("a blank in the prefix") << "mqtt://h/a b"
                                           << "holds a blank";
    QTest::newRow("a password after a missing colon") << "mqtt//u:secret@h"
                                                      << "is no URL";
    // The text is no URL, yet the message quotes it, so the password must be masked even where the
    // parts were never properly split. User, host, port and path stay readable.
    QTest::newRow("a password after a missing colon, with a port")
        << "mqtts//lab:secret@broker:8883/p"
        << "'mqtts//lab:***@broker:8883/p' is no URL";
}

void TestBrokerUrl::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, says);
    const BrokerUrlParse parsed = parseBrokerUrl(text);
    QVERIFY(!parsed.ok);
    // The text is printed on failure, so a reworded message shows at once which row's piece to
    // adapt.
    QVERIFY2(parsed.error.contains(says), qPrintable(parsed.error));
    // The password never comes back in a message.
    QVERIFY(!parsed.error.contains(QStringLiteral("secret")));
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestBrokerUrl)
#include "tst_broker_url.moc"
