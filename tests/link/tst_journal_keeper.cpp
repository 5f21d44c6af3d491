// The journal kept going without a meter: rows in the file, each Start a new one,
// a journal that cannot be written said once, tried again on its disk thread
// and continued in a new file once it can, and the GUI thread never held up by
// the disk. The session's own tests show the same
// through a recording (every row shown is in the file, a killed process, a full
// disk).

#include "link/journal_keeper.h"

#include "small_disk.h"

#include "core/record/journal_format.h"
#include "core/record/reading_row.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

MeterReading volts(double value)
{
    MeterReading reading;
    reading.value = value;
    reading.mode = Mode::DcVolt;
    return reading;
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The events the keeper said, as "started <path>", "failed", "continued <path>".
struct Said {
    QStringList events;
    QString lastPath;
    QString lastReason;

    explicit Said(JournalKeeper& keeper)
    {
        QObject::connect(&keeper, &JournalKeeper::started, [this](const QString& path) {
            events << QStringLiteral("started");
            lastPath = path;
        });
        QObject::connect(&keeper, &JournalKeeper::failed, [this](const QString& reason) {
            events << QStringLiteral("failed");
            lastReason = reason;
        });
        QObject::connect(&keeper, &JournalKeeper::continued,
                         [this](const QString& path, const QString&) {
                             events << QStringLiteral("continued");
                             lastPath = path;
                         });
    }
};

} // namespace

class TestJournalKeeper : public QObject {
    Q_OBJECT

private slots:
    void rowsGoInTheFileAndEachBeginStartsANewOne();
    void unwritableJournalIsSaidOnceAndGoesOnOnceItCanBeWritten();
    void rowTheDiskTookInPartAndCouldNotBeCutIsSaid();
    void handingOverNeverWaitsOnTheDisk();
    void rowsAreShownOnceInTheFileAndInOrder();
};

void TestJournalKeeper::rowsGoInTheFileAndEachBeginStartsANewOne()
{
    QTemporaryDir dir;
    JournalKeeper keeper;
    Said said(keeper);
    keeper.begin(); // no folder: no journal, and nothing said
    keeper.write(0, volts(1.5), LocalTime::now());
    QVERIFY(keeper.settled());
    QTest::qWait(20);
    QVERIFY(said.events.isEmpty());
    QVERIFY(keeper.path().isEmpty());

    keeper.setDirectory(dir.path());
    keeper.begin();
    QTRY_COMPARE(said.events, QStringList{"started"});
    const QString first = keeper.path();
    QCOMPARE(first, said.lastPath);
    const LocalTime at = LocalTime::now();
    keeper.write(0, volts(1.5), at);
    keeper.write(1, volts(2.5), at);
    // In the page cache once written: a killed process loses none of it.
    QTRY_VERIFY(keeper.settled());
    QCOMPARE(fileText(first), journalHeader() +
                                  journalLine(0, rowFor(volts(1.5), timeOfDayMs(at)), at) +
                                  journalLine(1, rowFor(volts(2.5), timeOfDayMs(at)), at));

    keeper.begin();
    QTRY_COMPARE(said.events, QStringList({"started", "started"}));
    QVERIFY(keeper.path() != first);
    keeper.end();
    QVERIFY(keeper.path().isEmpty());
    QTRY_VERIFY(keeper.settled());
    QCOMPARE(fileText(said.lastPath), journalHeader());
}

void TestJournalKeeper::unwritableJournalIsSaidOnceAndGoesOnOnceItCanBeWritten()
{
    QTemporaryDir dir;
    // A file where the folder should be, until the user moves it away.
    const QString folder = dir.filePath(QStringLiteral("recordings"));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    JournalKeeper keeper;
    Said said(keeper);
    keeper.setDirectory(folder);
    keeper.setRetryInterval(50);
    keeper.begin();
    const LocalTime at = LocalTime::now();
    for (quint64 i = 0; i < 5; ++i)
        keeper.write(i, volts(1.0), at);
    QTRY_VERIFY(keeper.settled());
    QTRY_COMPARE(said.events, QStringList{"failed"});
    QVERIFY(keeper.path().isEmpty());

    QVERIFY(blocker.remove());
    // Rows come in as the meter sends them; one of them finds the new file.
    quint64 index = 5;
    QElapsedTimer clock;
    clock.start();
    while (keeper.path().isEmpty() && clock.elapsed() < 10000) {
        QTest::qWait(20);
        keeper.write(index++, volts(1.0), at);
    }
    QVERIFY(!keeper.path().isEmpty());
    keeper.end();
    QTRY_VERIFY(keeper.settled());
    QCOMPARE(said.events, QStringList({"failed", "continued"}));
    QVERIFY(said.lastPath.startsWith(folder));
    // The row that found it writable again is its first, and every row after it
    // follows; none from before it.
    const QByteArray text = fileText(said.lastPath);
    QVERIFY(text.startsWith(journalHeader()));
    const QList<QByteArray> lines = text.mid(journalHeader().size()).split('\n');
    const quint64 rows = quint64(lines.size() - 1); // the last line ends with '\n'
    QVERIFY(rows >= 1 && rows <= index - 5);
    QByteArray expected = journalHeader();
    for (quint64 i = index - rows; i < index; ++i)
        expected += journalLine(i, rowFor(volts(1.0), timeOfDayMs(at)), at);
    QCOMPARE(text, expected);
}

namespace {

// A disk that holds the journal's writing thread up until the test lets it go,
// and notes the threads it was called on.
struct HeldDisk {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::set<std::thread::id> threads;

    void step()
    {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        // Generous: a fault makes the test fail, not hang.
        wake.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
    std::set<std::thread::id> seen()
    {
        std::lock_guard lock(mutex);
        return threads;
    }
};

} // namespace

// The GUI thread hands over and goes on: while the disk holds the writer up,
// no folder or file is made and nothing is said; once it lets go, everything
// handed over is in the files, in order.
void TestJournalKeeper::handingOverNeverWaitsOnTheDisk()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("orvex/recordings"));
    HeldDisk disk;
    auto release = qScopeGuard([&] { disk.release(); }); // before the keeper goes

    JournalKeeper keeper;
    Said said(keeper);
    keeper.setDiskHook([&disk] { disk.step(); });
    keeper.setDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    const LocalTime at = LocalTime::now();
    keeper.begin();
    for (quint64 i = 0; i < 3; ++i)
        keeper.write(i, volts(double(i)), at);
    keeper.end();
    keeper.begin();
    keeper.write(0, volts(9.0), at);
    QVERIFY2(clock.elapsed() < 10000, "the GUI thread waited for the disk");
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(said.events.isEmpty());
    QVERIFY(!keeper.settled());

    disk.release();
    QTRY_VERIFY(keeper.settled());
    // The first file's start is stale by now: only the second one's is said.
    QTRY_COMPARE(said.events, QStringList({"started"}));
    keeper.end();
    QTRY_VERIFY(keeper.settled());
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QByteArray first = journalHeader();
    for (quint64 i = 0; i < 3; ++i)
        first += journalLine(i, rowFor(volts(double(i)), timeOfDayMs(at)), at);
    QCOMPARE(fileText(QDir(folder).filePath(files[0])), first);
    QCOMPARE(fileText(QDir(folder).filePath(files[1])),
             journalHeader() + journalLine(0, rowFor(volts(9.0), timeOfDayMs(at)), at));
    const std::set<std::thread::id> threads = disk.seen();
    QVERIFY(!threads.empty());
    QVERIFY(!threads.contains(std::this_thread::get_id()));
}

// A row is shown only once it is in the file, and what is said between rows
// keeps its place: held back while the disk holds the writer up, in order once
// it lets go. Stop does not wait for the disk: what waits is shown at once.
// Without a journal nothing waits.
void TestJournalKeeper::rowsAreShownOnceInTheFileAndInOrder()
{
    QTemporaryDir dir;
    HeldDisk disk;
    auto release = qScopeGuard([&] { disk.release(); }); // before the keeper goes
    JournalKeeper keeper;
    Said said(keeper);
    QStringList shown;
    // Each row notes whether the file held it when it was shown.
    auto row = [&](quint64 index) {
        return [&, index] {
            const QByteArray line =
                journalLine(index, rowFor(volts(double(index)), 0), LocalTime{});
            const bool inFile = fileText(keeper.path()).contains(line);
            shown << QStringLiteral("row %1%2").arg(index).arg(inFile ? "" : " not in the file");
        };
    };
    auto say = [&](const char* text) { return [&, text] { shown << QString::fromUtf8(text); }; };

    keeper.afterRows(say("nothing waits")); // no journal: at once
    keeper.write(0, volts(0), LocalTime{}, row(0));
    QCOMPARE(shown, QStringList({"nothing waits", "row 0 not in the file"}));
    shown.clear();

    keeper.setDirectory(dir.path());
    keeper.begin();
    QTRY_COMPARE(said.events, QStringList{"started"});
    keeper.setDiskHook([&disk] { disk.step(); });
    keeper.write(1, volts(1), LocalTime{}, row(1));
    keeper.afterRows(say("lost"));
    keeper.write(2, volts(2), LocalTime{}, row(2));
    keeper.afterRows(say("restored"));
    QTest::qWait(100);
    QCOMPARE(shown, QStringList());

    disk.release();
    QTRY_COMPARE(shown, QStringList({"row 1", "lost", "row 2", "restored"}));
    QTRY_VERIFY(keeper.settled());

    // The disk holds the writer up again, and Stop comes.
    HeldDisk stalled;
    auto releaseStalled = qScopeGuard([&] { stalled.release(); });
    keeper.setDiskHook([&stalled] { stalled.step(); });
    shown.clear();
    keeper.write(3, volts(3), LocalTime{}, row(3));
    keeper.afterRows(say("stopped"));
    keeper.showWaitingNow();
    QCOMPARE(shown, QStringList({"row 3 not in the file", "stopped"}));
    // The late write of that row does not let the next row through early.
    keeper.write(4, volts(4), LocalTime{}, row(4));
    stalled.release();
    QTRY_COMPARE(shown.size(), 3);
    QCOMPARE(shown.last(), QStringLiteral("row 4"));
    keeper.end();
    QTRY_VERIFY(keeper.settled());
}

// The disk fills in the middle of a row and the system refuses to cut the part
// off (the file is append-only): the journal cannot keep its promise of whole
// rows, so it says so, and writes no more to that file.
void TestJournalKeeper::rowTheDiskTookInPartAndCouldNotBeCutIsSaid()
{
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    JournalKeeper keeper;
    Said said(keeper);
    keeper.setDirectory(disk.path());
    keeper.setRetryInterval(50);
    keeper.begin();
    // The writing thread makes the file.
    QTRY_VERIFY(!keeper.path().isEmpty());
    const QString first = keeper.path();
    const int fd = ::open(QFile::encodeName(first).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    if (!appendOnly)
        QSKIP("this system cannot make the journal append-only");
    QVERIFY(disk.fill());

    const LocalTime at = LocalTime::now();
    quint64 index = 0;
    // Row by row, as a recording hands them over, until the writer says it failed.
    while (said.events.size() < 2 && index < 1000) {
        keeper.write(index++, volts(1.0), at);
        QTest::qWait(5);
    }
    QCOMPARE(said.events, QStringList({"started", "failed"}));
    const QByteArray part = fileText(first);
    QVERIFY2(!part.endsWith('\n'), "the disk took the whole row: the fixture missed its case");
    QVERIFY2(said.lastReason.contains(QStringLiteral("could not be cut off: Operation not "
                                                     "permitted; the file ends with part of it")),
             qPrintable(said.lastReason));
    QVERIFY(said.lastReason.startsWith(first));

    // Room again: the journal goes on in a new file, and nothing follows the part.
    QVERIFY(disk.empty());
    QElapsedTimer clock;
    clock.start();
    while (said.events.size() < 3 && clock.elapsed() < 10000) {
        QTest::qWait(20);
        keeper.write(index++, volts(1.0), at);
    }
    QCOMPARE(said.events, QStringList({"started", "failed", "continued"}));
    QVERIFY(said.lastPath != first);
    keeper.write(index++, volts(1.0), at);
    keeper.end();
    QTRY_VERIFY(keeper.settled());
    QCOMPARE(fileText(first), part);
}

QTEST_GUILESS_MAIN(TestJournalKeeper)
#include "tst_journal_keeper.moc"
