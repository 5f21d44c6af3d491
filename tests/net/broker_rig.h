#pragma once

// A real mosquitto broker for a test: on a free loopback port, with a generated
// configuration in a temporary folder, stopped at the end. Optional password file
// and TLS (a test CA and a server certificate made with openssl on the spot).
// Subscribers are mosquitto_sub processes.

#include "loopback_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include <csignal>

inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

struct BrokerOptions {
    QString user; // with `password`: anonymous clients are refused
    QString password;
    bool tls = false;        // the listener speaks TLS with a certificate from caFile()
    bool persistence = true; // sessions (a subscriber's queue) outlive a restart
    QString acl;             // the broker's ACL file's text; empty: everything allowed
    // The names the server certificate holds (an X.509 subjectAltName list).
    QString certificateNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
};

class TestBroker {
public:
    ~TestBroker() { stop(); }

    // Writes the configuration (and the certificates) and starts the broker.
    bool start(const BrokerOptions& options = {})
    {
        options_ = options;
        port_ = freeLoopbackPort();
        QStringList conf = {
            QStringLiteral("listener %1 127.0.0.1").arg(port_),
            QStringLiteral("persistence %1").arg(options.persistence ? "true" : "false"),
            QStringLiteral("persistence_location %1/").arg(dir_.path()),
            QStringLiteral("log_dest stderr"),
            // Room for every reading a stopped subscriber misses. Not 0 ("no
            // limit"): with it, this broker drops a client whose publish it
            // refuses, before the refusal is sent.
            QStringLiteral("max_queued_messages 1000000")};
        // Started by root, the broker would become the user "mosquitto" and could not
        // read the files in our private folder: it stays who we are.
        if (const passwd* me = ::getpwuid(::getuid()))
            conf << QStringLiteral("user %1").arg(QString::fromLocal8Bit(me->pw_name));
        if (!options.user.isEmpty()) {
            const QString passwords = dir_.filePath(QStringLiteral("passwords"));
            QString out;
            if (!runTool(QStringLiteral("mosquitto_passwd"),
                         {"-b", "-c", passwords, options.user, options.password}, &out)) {
                qWarning("mosquitto_passwd: %s", qPrintable(out));
                return false;
            }
            conf << QStringLiteral("allow_anonymous false")
                 << QStringLiteral("password_file %1").arg(passwords);
        } else {
            conf << QStringLiteral("allow_anonymous true");
        }
        if (!options.acl.isEmpty()) {
            QFile acl(dir_.filePath(QStringLiteral("acl")));
            if (!acl.open(QIODevice::WriteOnly))
                return false;
            acl.write(options.acl.toUtf8());
            conf << QStringLiteral("acl_file %1").arg(acl.fileName());
        }
        if (options.tls) {
            if (!makeCertificates())
                return false;
            conf << QStringLiteral("cafile %1").arg(caFile())
                 << QStringLiteral("certfile %1").arg(dir_.filePath(QStringLiteral("server.crt")))
                 << QStringLiteral("keyfile %1").arg(dir_.filePath(QStringLiteral("server.key")));
        }
        QFile file(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(conf.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.close();
        return resume();
    }

    // Starts it again on the same port with the same configuration.
    bool resume()
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("broker.log")),
                                       QIODevice::Append);
        process_.start(QStringLiteral("/usr/sbin/mosquitto"),
                       {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        if (!process_.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!portAccepts(port_)) {
            if (clock.elapsed() > 10000 || process_.state() == QProcess::NotRunning) {
                qWarning("broker did not start: %s", qPrintable(log()));
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }

    // An orderly stop (it saves its sessions).
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    int port() const { return port_; }
    QString url(const QString& scheme = QStringLiteral("mqtt"), const QString& user = {}) const
    {
        const QString host =
            options_.tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
        return QStringLiteral("%1://%2%3:%4")
            .arg(scheme, user.isEmpty() ? QString() : user + QLatin1Char('@'), host)
            .arg(port_);
    }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.crt")); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString log() const
    {
        QFile file(dir_.filePath(QStringLiteral("broker.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // mosquitto_sub's arguments to reach this broker as the test's client.
    QStringList clientArguments() const
    {
        QStringList args = {QStringLiteral("-h"),
                            options_.tls ? QStringLiteral("localhost")
                                         : QStringLiteral("127.0.0.1"),
                            QStringLiteral("-p"), QString::number(port_)};
        if (!options_.user.isEmpty())
            args << QStringLiteral("-u") << options_.user << QStringLiteral("-P")
                 << options_.password;
        if (options_.tls)
            args << QStringLiteral("--cafile") << caFile();
        // The test's own client is not under test: it reaches a broker whose
        // certificate names another host.
        if (options_.tls && options_.certificateNames != BrokerOptions().certificateNames)
            args << QStringLiteral("--insecure");
        return args;
    }

    // What the broker holds retained under `filter`: "topic payload" lines.
    QStringList retained(const QString& filter) const
    {
        QString out;
        runTool(QStringLiteral("mosquitto_sub"),
                clientArguments() + QStringList{"-v", "-t", filter, "--retained-only", "-W", "3"},
                &out);
        QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Timed out")); });
        return lines;
    }

private:
    // A CA and a server certificate it signed, for the names in the options.
    bool makeCertificates()
    {
        const QString d = dir_.path();
        QString out;
        const bool ok =
            runTool("openssl",
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=orvex test CA", "-keyout", d + "/ca.key", "-out", d + "/ca.crt"},
                    &out) &&
            runTool("openssl",
                    {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                     d + "/server.key", "-out", d + "/server.csr"},
                    &out);
        if (!ok) {
            qWarning("openssl: %s", qPrintable(out));
            return false;
        }
        QFile ext(d + "/server.ext");
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=" + options_.certificateNames.toUtf8() + '\n');
        ext.close();
        if (!runTool("openssl",
                     {"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.crt", "-CAkey",
                      d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/server.ext",
                      "-out", d + "/server.crt"},
                     &out)) {
            qWarning("openssl: %s", qPrintable(out));
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    BrokerOptions options_;
    int port_ = 0;
    QProcess process_;
};

// A mosquitto_sub process that prints "topic payload" lines as they come.
class Subscriber {
public:
    ~Subscriber()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }

    // `persistent`: a session that keeps QoS 1 messages for us while we are
    // away (the broker restarts).
    bool start(const TestBroker& broker, const QString& filter, bool persistent = false)
    {
        QStringList args = broker.clientArguments() + QStringList{"-v", "-q", "1", "-t", filter};
        if (persistent)
            args << "-c"
                 << "-i"
                 << "orvex-test-sub";
        process.start(QStringLiteral("mosquitto_sub"), args);
        if (!process.waitForStarted(5000))
            return false;
        QTest::qWait(300); // subscribed before the test publishes
        return process.state() == QProcess::Running;
    }

    // Lines so far ("topic payload").
    QStringList lines()
    {
        buffer_ += process.readAllStandardOutput();
        QStringList out;
        for (const QByteArray& line : buffer_.split('\n'))
            if (!line.isEmpty())
                out << QString::fromUtf8(line);
        return out;
    }

    // Payloads of lines on `topic`.
    QStringList payloads(const QString& topic)
    {
        QStringList out;
        const QString lead = topic + QLatin1Char(' ');
        for (const QString& line : lines())
            if (line.startsWith(lead))
                out << line.mid(lead.size());
        return out;
    }

    bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            process.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return true;
    }

    QProcess process;

private:
    QByteArray buffer_;
};
