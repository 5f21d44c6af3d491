// From the MQTT options to a publisher's settings: what is read from the
// password and CA files, what is refused, and what earns a warning.

#include "core/broker/broker_url.h"
#include "net/publisher_setup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A self-signed certificate's PEM frame; preparePublisher looks for the frame,
// the TLS library checks the contents later.
const QByteArray PemCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBszCCAVmgAwIBAgIUQ2VydGlmaWNhdGVGb3JUZXN0c09ubHkwCgYIKoZIzj0E\n"
    "-----END CERTIFICATE-----\n";

// Gives back the path, or a null string when the open or write falls short, so a caller must check
// for an empty path before using it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
                  QFile::Permissions permissions)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    // Set once the file is closed: the mode it was created with depends on the process's umask.
    QFile::setPermissions(path, permissions);
    return path;
}

} // namespace

class TestPublisherSetup : public QObject {
    Q_OBJECT

private slots:
    void filesAreReadWithinBounds_data();
    void filesAreReadWithinBounds();
};

// Mode 0600, and 0644 for the constant below; the read bits for group and others are the only
// difference between a quiet row and a warned one.
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions WorldReadable = OwnerOnly | QFile::ReadGroup | QFile::ReadOther;

void TestPublisherSetup::filesAreReadWithinBounds_data()
{
    QTest::addColumn<QByteArray>("passwordFile"); // null: no --mqtt-password-file
    QTest::addColumn<bool>("passwordReadableByOthers");
    QTest::addColumn<QByteArray>("caFile"); // null: no --mqtt-ca
    QTest::addColumn<QString>("password");  // what the settings carry
    QTest::addColumn<QString>("warning");   // a part of it; empty: none
    QTest::addColumn<QString>("error");     // a part of it; empty: accepted

    // A null array, not merely an empty one: the test asks isNull() to decide whether the option
    // is given at all.
    const QByteArray none;
    // Only the first line counts, and its CR LF is no part of the password: 16 bytes in the file
    // give "s3cret".
    QTest::newRow("password file for the owner only")
        << "s3cret\r\nignored\n"_ba << false << none << "s3cret"
        << ""
        << "";
    QTest::newRow("password file others can read") << "s3cret\n"_ba << true << none << "s3cret"
                                                   << "can be read by other users: chmod 600"
                                                   << "";
    // The bound is inclusive: 4096 bytes are taken whole, and the next row's 4097 are refused, not
    // cut short.
    QTest::newRow("password file at its bound")
        << QByteArray(4096, 'p') << false << none << QString(4096, u'p') << ""
        << "";
    QTest::newRow("password file over its bound") << QByteArray(4097, 'p') << false << none << ""
                                                  << ""
                                                  << "it is larger than 4096 bytes";
    // Its 5000 bytes of filler pass the password file's 4096, so this row fails if the CA file is
    // ever held to that smaller bound.
    QTest::newRow("CA file with long text before its certificate, as openssl reads it")
        << none << false << QByteArray(5000, '#') + '\n' + PemCertificate << ""
        << ""
        << "";
    // The filler alone is 4 * 1024 * 1024 = 4194304 bytes, exactly the bound; the certificate
    // after it takes the file over.
    QTest::newRow("CA file over its bound")
        << none << false << QByteArray(4 * 1024 * 1024, '#') + PemCertificate << ""
        << ""
        << "it is larger than 4194304 bytes";
}

void TestPublisherSetup::filesAreReadWithinBounds()
{
    QFETCH(QByteArray, passwordFile);
    QFETCH(bool, passwordReadableByOthers);
    QFETCH(QByteArray, caFile);
    QFETCH(QString, password);
    QFETCH(QString, warning);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MqttOptions options;
    // A CA file matters only to TLS, so rows with one use mqtts and the password rows plain mqtt.
    const BrokerUrlParse url =
        parseBrokerUrl(caFile.isNull() ? u"mqtt://lab@127.0.0.1"_s : u"mqtts://lab@127.0.0.1"_s);
    QVERIFY(url.ok);
    options.broker = url.url;
    options.meterId = u"bench-1"_s;
    if (!passwordFile.isNull()) {
        options.passwordFile = writeFile(dir, u"password"_s, passwordFile,
                                         passwordReadableByOthers ? WorldReadable : OwnerOnly);
        // A file that could not be written ends the row here, before preparePublisher gets an
        // empty path.
        QVERIFY(!options.passwordFile.isEmpty());
    }
    if (!caFile.isNull()) {
        options.caFile = writeFile(dir, u"ca.pem"_s, caFile, OwnerOnly);
        QVERIFY(!options.caFile.isEmpty());
    }

    const PublisherSetup setup = preparePublisher(options, u"ttyUSB0"_s, std::nullopt);
    // A refused row ends in this branch; its password and warning columns are never compared.
    if (!error.isEmpty()) {
        QVERIFY(!setup.ok);
        QVERIFY2(setup.error.contains(error), qPrintable(setup.error));
        return;
    }
    QVERIFY2(setup.ok, qPrintable(setup.error));
    // An absent password compares equal to an empty one, so the CA rows can leave the column "".
    QCOMPARE(setup.settings.password.value_or(QString()), password);
    // With no warning expected, whatever text there is fails the row and is printed.
    if (warning.isEmpty())
        QVERIFY2(setup.warning.isEmpty(), qPrintable(setup.warning));
    else
        QVERIFY2(setup.warning.contains(warning), qPrintable(setup.warning));
    if (!caFile.isNull())
        QCOMPARE(setup.settings.caFile, options.caFile);
}

QTEST_GUILESS_MAIN(TestPublisherSetup)
#include "tst_publisher_setup.moc"
