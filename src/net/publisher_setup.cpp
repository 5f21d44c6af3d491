#include "net/publisher_setup.h"

#include "core/app_rules.h"
#include "core/broker_topics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

PublisherSetup failed(const QString& why)
{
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
    if (!target.isEmpty()) {
        const QDir dir(byIdDir);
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
    if (options.queueCapacity > 0)
        s.queueCapacity = options.queueCapacity;

    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read the password file %1: %2")
                              .arg(options.passwordFile, file.errorString()));
        if (s.broker.user.isEmpty())
            return failed(QStringLiteral("a password needs a user name in the URL: "
                                         "mqtt://user@host"));
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        s.password = QString::fromUtf8(line);
    } else if (environmentPassword && !s.broker.user.isEmpty()) {
        s.password = *environmentPassword;
    }

    if (!options.caFile.isEmpty()) {
        QFile ca(options.caFile);
        if (!ca.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read the CA file %1: %2")
                              .arg(options.caFile, ca.errorString()));
        if (!ca.peek(4096).contains("-----BEGIN CERTIFICATE-----"))
            return failed(
                QStringLiteral("the CA file %1 holds no PEM certificate").arg(options.caFile));
        if (!s.broker.tls)
            return failed(QStringLiteral("option '--mqtt-ca' is for mqtts:// URLs"));
        s.caFile = QFileInfo(options.caFile).absoluteFilePath();
    }

    s.meterId = options.meterId.isEmpty() ? meterIdForPort(portName) : options.meterId;
    out.ok = true;
    return out;
}
