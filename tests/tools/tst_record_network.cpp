// orvex-record on a meter behind a network serial server (a loopback server
// relaying the simulated meter's frames): it records, says once that the line is
// the server's, marks the server's restart as a lost and restored line and goes
// on recording by itself; its family is found by listening through the server;
// a name whose lookup hangs does not hold up a stop.

#include "../link/loopback_server.h"
#include "record_rig.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using A = Annunciator;

namespace {

// A network serial server with a meter behind it: sends `frame` four times a
// second to whoever is connected; stopped and started again as a server is
// restarted.
class NetworkMeter {
public:
    explicit NetworkMeter(const ReadingFrame& frame) : frame_(bytesOf(frame)) {}
    ~NetworkMeter() { stop(); }

    bool start(std::uint16_t port = 0)
    {
        if (!server_.listen(port))
            return false;
        running_ = true;
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        server_.close();
    }
    void setFrame(const ReadingFrame& frame)
    {
        const std::lock_guard lock(mutex_);
        frame_ = bytesOf(frame);
    }
    std::uint16_t port() const { return server_.port(); }

private:
    static QByteArray bytesOf(const ReadingFrame& frame)
    {
        return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }
    void serve()
    {
        while (running_) {
            if (!server_.connected()) {
                server_.accept(50);
                continue;
            }
            QByteArray frame;
            {
                const std::lock_guard lock(mutex_);
                frame = frame_;
            }
            if (!server_.send(frame))
                server_.drop();
            std::this_thread::sleep_for(250ms);
        }
    }

    LoopbackServer server_;
    std::mutex mutex_;
    QByteArray frame_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

int rowsLike(const QString& file, const MeterReading& reading, WrittenOutput& out)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    out = parseOutput(RecordFormat::Tsv, f.readAll());
    return int(std::count_if(out.rows.begin(), out.rows.end(), [&](const WrittenRow& row) {
        return row.type == modeLabel(reading.mode);
    }));
}

} // namespace

class TestRecordNetwork : public QObject {
    Q_OBJECT

private slots:
    void recordsThroughTheServersRestart();
    void findsTheFamilyThroughTheServer();
    void stopsDuringALookupThatNeverEnds();
};

void TestRecordNetwork::recordsThroughTheServersRestart()
{
    const ReadingFrame before = frameFor(1.5, 3, {A::Volt, A::DC});
    const ReadingFrame after = frameFor(4.7, 3, {A::Ohm, A::Kilo});
    NetworkMeter meter(before);
    QVERIFY(meter.start());
    const std::uint16_t port = meter.port();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.tsv"));

    Recorder recorder;
    recorder.start({"--port", QStringLiteral("tcp://127.0.0.1:%1").arg(port), "--output", file});
    QVERIFY2(waitForFileRows(file, 2), qPrintable(recorder.errors()));
    QVERIFY2(recorder.waitForNote(QStringLiteral("the line settings are the server's")),
             qPrintable(recorder.errors()));

    // The server is restarted: the connection ends, and for a while nobody listens.
    meter.stop();
    QVERIFY2(recorder.waitForNote(QStringLiteral("line lost: the server closed the connection")),
             qPrintable(recorder.errors()));
    QTest::qWait(1500);
    meter.setFrame(after);
    QVERIFY(meter.start(port));
    QVERIFY2(recorder.waitForNote(QStringLiteral("line restored")), qPrintable(recorder.errors()));

    WrittenOutput out;
    QElapsedTimer clock;
    clock.start();
    const MeterReading resumed = readingOf(after);
    while (rowsLike(file, resumed, out) < 2 && clock.elapsed() < 20000)
        QTest::qWait(100);
    QVERIFY2(rowsLike(file, resumed, out) >= 2, qPrintable(recorder.errors()));

    recorder.signal(SIGINT);
    QVERIFY(recorder.finish());
    QCOMPARE(recorder.process.exitCode(), 0);
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    // Said once, however often the server was tried meanwhile.
    QCOMPARE(recorder.errors().count(QStringLiteral("the line settings are the server's")), 1);
    QCOMPARE(recorder.errors().count(QStringLiteral("line lost")), 1);
    // Rows before, the loss and the return, rows after.
    const QString kinds = out.lineKinds.join(QLatin1Char(' '));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^(row )+note note( row)+$")).match(kinds).hasMatch(),
        qPrintable(kinds));
    QVERIFY(out.notes[0].contains(QStringLiteral("the server closed the connection")));
}

// --protocol auto listens through the server as on a port, and then records.
void TestRecordNetwork::findsTheFamilyThroughTheServer()
{
    NetworkMeter meter(frameFor(1.5, 3, {A::Volt, A::DC}));
    QVERIFY(meter.start());
    const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(meter.port());
    Recorder recorder;
    recorder.start({"--port", name, "--protocol", "auto", "--duration", "2"});
    QVERIFY2(recorder.finish(), qPrintable(recorder.errors()));
    QVERIFY2(recorder.process.exitCode() == 0, qPrintable(recorder.errors()));
    QVERIFY2(recorder.errors().contains(QStringLiteral("heard fs9721 on ") + name),
             qPrintable(recorder.errors()));
    const WrittenOutput out = parseOutput(RecordFormat::Tsv, recorder.output());
    QVERIFY2(!out.rows.empty(), qPrintable(recorder.errors()));
}

void TestRecordNetwork::stopsDuringALookupThatNeverEnds()
{
    constexpr const char* SlowHost = "meter-server.invalid";
    Recorder recorder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOW_RESOLVER_LIBRARY));
    environment.insert(QStringLiteral("ORVEX_SLOW_RESOLVE"),
                       QStringLiteral("%1:-1").arg(QLatin1String(SlowHost)));
    // A sanitized recorder would refuse a library loaded before its runtime.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    recorder.process.setProcessEnvironment(environment);
    recorder.start({"--port", QStringLiteral("tcp://%1:4001").arg(QLatin1String(SlowHost))});
    // Recording begins at once: the lookup goes on meanwhile.
    const bool recording = recorder.waitForNote(QStringLiteral("recording "));
    QVERIFY2(recording, qPrintable(recorder.errors() + recorder.process.errorString()));

    QElapsedTimer clock;
    clock.start();
    recorder.signal(SIGTERM);
    QVERIFY2(recorder.finish(10000),
             qPrintable(QStringLiteral("still running %1 ms after SIGTERM: %2")
                            .arg(clock.elapsed())
                            .arg(recorder.errors())));
    QCOMPARE(recorder.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(recorder.process.exitCode() == 0, qPrintable(recorder.errors()));
}

QTEST_GUILESS_MAIN(TestRecordNetwork)
#include "tst_record_network.moc"
