// Listening on ports as they are plugged in, with a stand-in for the listening
// that hears a meter on the ports a test names and refuses those it names so:
// what is listened on, when, and what is said.

#include "link/plug_listener.h"

#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(ProbeResult)

namespace {

// The stand-in's view of the ports: which speak, which refuse us, and what it
// was asked to listen on (from the listening thread).
struct Ports {
    QMutex lock;
    QStringList speaking;
    QStringList refusing;
    QStringList listenedOn;

    MeterProbe probe()
    {
        return [this](const QStringList& paths, const ProbeCancel&) {
            QMutexLocker locked(&lock);
            std::vector<ProbeResult> results;
            for (const QString& path : paths) {
                listenedOn << path;
                ProbeResult result;
                result.path = path;
                if (speaking.contains(path)) {
                    result.outcome = ProbeResult::Outcome::MeterFound;
                    result.protocol = Protocol::Es519xx;
                } else if (refusing.contains(path)) {
                    result.outcome = ProbeResult::Outcome::Failed;
                    result.error = std::make_error_code(std::errc::permission_denied);
                }
                results.push_back(result);
            }
            return results;
        };
    }
    QStringList asked()
    {
        QMutexLocker locked(&lock);
        return listenedOn;
    }
};

bool makeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestPlugListener : public QObject {
    Q_OBJECT

private slots:
    void heardOnAPortPluggedIn();
    void inactiveOrIgnoredIsNotListenedOn();
    void refusedIsListenedOnAgainOnceItsAccessChanges();
};

void TestPlugListener::heardOnAPortPluggedIn()
{
    QTemporaryDir dev;
    QVERIFY(makeFile(dev.filePath("ttyUSB0"))); // there already: not plugged in now
    Ports ports;
    ports.speaking << dev.filePath("hidraw3");
    PlugListener listener(ports.probe());
    std::error_code error;
    QVERIFY(listener.watch(dev.path(), error));
    QCOMPARE(listener.presentPaths(), QStringList{dev.filePath("ttyUSB0")});
    QSignalSpy heard(&listener, &PlugListener::meterHeard);
    QSignalSpy removed(&listener, &PlugListener::portRemoved);

    QVERIFY(makeFile(dev.filePath("ttyACM1"))); // silent
    QVERIFY(makeFile(dev.filePath("hidraw3")));
    QVERIFY(heard.wait(5000));
    QCOMPARE(heard.size(), 1);
    const auto result = heard[0][0].value<ProbeResult>();
    QCOMPARE(result.path, dev.filePath("hidraw3"));
    QCOMPARE(result.protocol, Protocol::Es519xx);
    QVERIFY(!ports.asked().contains(dev.filePath("ttyUSB0")));
    QVERIFY(ports.asked().contains(dev.filePath("ttyACM1")));

    QVERIFY(QFile::remove(dev.filePath("hidraw3")));
    QVERIFY(removed.wait(5000));
    QCOMPARE(removed[0][0].toString(), dev.filePath("hidraw3"));
}

void TestPlugListener::inactiveOrIgnoredIsNotListenedOn()
{
    QTemporaryDir dev;
    Ports ports;
    ports.speaking << dev.filePath("ttyUSB1") << dev.filePath("ttyUSB2") << dev.filePath("ttyUSB3");
    PlugListener listener(ports.probe());
    std::error_code error;
    QVERIFY(listener.watch(dev.path(), error));
    QSignalSpy heard(&listener, &PlugListener::meterHeard);

    listener.setActive(false); // a session records
    QVERIFY(makeFile(dev.filePath("ttyUSB1")));
    listener.setIgnored(dev.filePath("ttyUSB2")); // the session takes it back itself
    listener.setActive(true);
    QVERIFY(makeFile(dev.filePath("ttyUSB2")));
    QVERIFY(makeFile(dev.filePath("ttyUSB3")));
    QVERIFY(heard.wait(5000));
    QTest::qWait(200); // a second answer would come with the first
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard[0][0].value<ProbeResult>().path, dev.filePath("ttyUSB3"));
    QCOMPARE(ports.asked(), QStringList{dev.filePath("ttyUSB3")});
}

// udev opens a node to its user a moment after the node appears: a port that
// refused us is listened on again when its access changes, and only then.
void TestPlugListener::refusedIsListenedOnAgainOnceItsAccessChanges()
{
    QTemporaryDir dev;
    const QString port = dev.filePath("hidraw0");
    Ports ports;
    ports.refusing << port;
    PlugListener listener(ports.probe());
    std::error_code error;
    QVERIFY(listener.watch(dev.path(), error));
    QSignalSpy heard(&listener, &PlugListener::meterHeard);

    QVERIFY(makeFile(port));
    QTRY_COMPARE_WITH_TIMEOUT(ports.asked().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.isListening(), 5000);
    {
        QMutexLocker locked(&ports.lock);
        ports.refusing.clear();
        ports.speaking << port;
    }
    QVERIFY(::chmod(port.toLocal8Bit().constData(), 0660) == 0);
    QVERIFY(heard.wait(5000));
    QCOMPARE(ports.asked(), (QStringList{port, port}));
    // A change to a port that was heard, or silent, is no reason to listen again.
    QVERIFY(::chmod(port.toLocal8Bit().constData(), 0600) == 0);
    QTest::qWait(300);
    QCOMPARE(ports.asked().size(), 2);
}

QTEST_GUILESS_MAIN(TestPlugListener)
#include "tst_plug_listener.moc"
