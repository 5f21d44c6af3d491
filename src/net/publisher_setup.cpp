/*
 * Builds a publisher's settings from parsed options, stopping at the first problem with a message
 * and `ok` still false. The password is settled before the CA file, so when both are bad only the
 * password's complaint comes back. The meter id is settled last; without an explicit one, the
 * port's device is matched against the links in a directory.
 */
#include "net/publisher_setup.h"

#include "core/broker/broker_topics.h"
#include "core/shell/app_rules.h"
#include "net/secret_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A password is a line; a CA file a few certificates (the system's whole bundle
// is about 200 KB).
constexpr qint64 MaxPasswordFile = 4096;
constexpr qint64 MaxCaFile = 4 * 1024 * 1024;

// What openssl takes as a certificate in a CA file: anywhere in it, whatever
// text comes before.
bool holdsPemCertificate(const QByteArray& text)
{
    return text.contains("-----BEGIN CERTIFICATE-----") ||
           text.contains("-----BEGIN TRUSTED CERTIFICATE-----") ||
           text.contains("-----BEGIN X509 CERTIFICATE-----");
}

PublisherSetup failed(const QString& why)
{
    // A fresh result: settings and any warning gathered before the failure are not passed on.
    PublisherSetup out;
    out.error = why;
    return out;
}

} // namespace

QString meterIdForPort(const QString& portName, const QString& byIdDir)
{
    const QString device = devicePathFor(portName);
    const QFileInfo given(device);
    // Given by its stable name already.
    if (given.isSymLink() && QFileInfo(given.absolutePath()) == QFileInfo(byIdDir))
        return meterIdFor(device, device);
    const QString target = given.canonicalFilePath();
    // A path that does not exist has an empty canonical path, and so has a dangling link: without
    // this check the two would match.
    if (!target.isEmpty()) {
        const QDir dir(byIdDir);
        // System is needed to list links that lead to device nodes. Sorting by name makes the
        // choice repeatable when several links lead to one device.
        for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
            if (link.canonicalFilePath() == target)
                return meterIdFor(link.absoluteFilePath(), device);
        }
    }
    return meterIdFor({}, device);
}

PublisherSetup preparePublisher(const MqttOptions& options, const QString& portName,
                                const std::optional<QString>& environmentPassword)
{
    PublisherSetup out;
    if (!options.broker)
        return failed(QStringLiteral("no broker URL"));
    PublisherSettings& s = out.settings;
    s.broker = *options.broker;
    s.discovery = options.discovery;
    // Zero keeps DefaultPublishQueue.
    if (options.queueCapacity > 0)
        s.queueCapacity = options.queueCapacity;

    if (!options.passwordFile.isEmpty()) {
        const SecretFile file = readSecretFile(options.passwordFile, MaxPasswordFile,
                                               QStringLiteral("the password file"));
        if (!file.ok)
            return failed(file.error);
        if (s.broker.user.isEmpty())
            return failed(QStringLiteral("a password needs a user name in the URL: "
                                         "mqtt://user@host"));
        // As ssh does for keys: a word, not an end.
        if (file.readableByOthers)
            out.warning = QStringLiteral("the password file %1 can be read by other users: "
                                         "chmod 600 %1")
                              .arg(options.passwordFile);
        // Only the first line counts: "abc\r\nnote" gives "abc", and a file without a newline is
        // taken whole. An empty first line still sets a password, an empty one.
        const qsizetype end = file.bytes.indexOf('\n');
        QByteArray line = end < 0 ? file.bytes : file.bytes.left(end);
        while (line.endsWith('\r'))
            line.chop(1);
        s.password = QString::fromUtf8(line);
    } else if (environmentPassword && !s.broker.user.isEmpty()) {
        // Without a user name the environment's password is ignored, where a password file is an
        // error.
        s.password = *environmentPassword;
    }

    if (!options.caFile.isEmpty()) {
        const SecretFile ca =
            readSecretFile(options.caFile, MaxCaFile, QStringLiteral("the CA file"));
        if (!ca.ok)
            return failed(ca.error);
        if (!holdsPemCertificate(ca.bytes))
            return failed(
                QStringLiteral("the CA file %1 holds no PEM certificate").arg(options.caFile));
        if (!s.broker.tls)
            return failed(QStringLiteral("option '--mqtt-ca' is for mqtts:// URLs"));
        // Absolute, so that a later change of working directory does not matter to clients made
        // for reconnects.
        s.caFile = QFileInfo(options.caFile).absoluteFilePath();
    }

    s.meterId = options.meterId.isEmpty() ? meterIdForPort(portName) : options.meterId;
    out.ok = true;
    return out;
}
