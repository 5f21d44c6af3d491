// The journal kept going without a meter: rows in the file, each Start a new one,
// and a journal that cannot be written said once, tried again on its disk thread
// and continued in a new file once it can. The session's own tests show the same
// through a recording (every row shown is in the file, a killed process, a full
// disk).

#include "link/journal_keeper.h"

#include "small_disk.h"

#include "core/record/journal_format.h"
#include "core/record/reading_row.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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
};

void TestJournalKeeper::rowsGoInTheFileAndEachBeginStartsANewOne()
{
    QTemporaryDir dir;
    JournalKeeper keeper;
    Said said(keeper);
    keeper.begin(); // no folder: no journal, and nothing said
    QVERIFY(said.events.isEmpty());
    QVERIFY(keeper.path().isEmpty());

    keeper.setDirectory(dir.path());
    keeper.begin();
    QCOMPARE(said.events, QStringList{"started"});
    const QString first = keeper.path();
    QCOMPARE(first, said.lastPath);
    const LocalTime at = LocalTime::now();
    keeper.write(0, volts(1.5), at);
    keeper.write(1, volts(2.5), at);
    // On the page cache at return: a killed process loses none of it.
    QCOMPARE(fileText(first), journalHeader() +
                                  journalLine(0, rowFor(volts(1.5), timeOfDayMs(at)), at) +
                                  journalLine(1, rowFor(volts(2.5), timeOfDayMs(at)), at));

    keeper.begin();
    QCOMPARE(said.events, QStringList({"started", "started"}));
    QVERIFY(keeper.path() != first);
    keeper.end();
    QVERIFY(keeper.path().isEmpty());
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
    QCOMPARE(said.events, QStringList{"failed"});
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
    QCOMPARE(said.events, QStringList({"failed", "continued"}));
    QVERIFY(said.lastPath.startsWith(folder));
    // The row that found it writable again is its first.
    QCOMPARE(fileText(said.lastPath),
             journalHeader() + journalLine(index - 1, rowFor(volts(1.0), timeOfDayMs(at)), at));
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
    const QString first = keeper.path();
    QVERIFY(!first.isEmpty());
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
    while (said.events.size() < 2 && index < 1000)
        keeper.write(index++, volts(1.0), at);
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
    QCOMPARE(fileText(first), part);
}

QTEST_GUILESS_MAIN(TestJournalKeeper)
#include "tst_journal_keeper.moc"
