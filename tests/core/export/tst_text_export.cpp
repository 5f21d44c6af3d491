// The text export: the file's exact bytes, the SAVE TXT FILE flow with its
// status texts and paused flag, the ".txt" rule, and failures that must neither
// pass for a save nor harm an existing file.

#include "core/export/export_file_name.h"
#include "core/export/text_export.h"
#include "decimal_comma.h"
#include "recording_export_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

const QString Started = QStringLiteral("start to txt excel,please wait...");
const QString Saved = QStringLiteral("save txt file successfully");
const QString Failed = QStringLiteral("save txt file failed");

const std::vector<RowTexts> SmallList = {
    {"0", "1.234", "DCV V", "09:05:03:007"},
    {"1", "0L", "OHM K\u03A9", "09:05:03:507"},
    {"2", "-0L", "TMP \u2103", "09:05:04:007"},
};

// Little-endian UTF-16, low byte first, spelled out independently of the exporter.
QByteArray utf16le(const char16_t* text)
{
    QByteArray out;
    for (; *text; ++text) {
        out.append(char(*text & 0xFF));
        out.append(char(*text >> 8));
    }
    return out;
}

RowTextSource sourceOf(const std::vector<RowTexts>& rows)
{
    return [&rows](qsizetype r) { return rows[std::size_t(r)]; };
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Holds the process's file size limit low while alive: writes past it fail
// (EFBIG) for any user, root included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = saved_;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

class TestTextExport : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void exactBytes();
    void savesRowsWithBothStatusTexts();
    void emptyListGivesEmptyFile();
    void cancelTouchesNothing();
    void suffix_data();
    void suffix();
    void replacesExistingFileWithoutAsking();
    void failureIsReportedAndHarmsNothing_data();
    void failureIsReportedAndHarmsNothing();
};

void TestTextExport::exactBytes()
{
    const QByteArray expected = utf16le(u"0\t1.234\tDCV V\t09:05:03:007\t\r\n"
                                        u"1\t0L\tOHM K\u03A9\t09:05:03:507\t\r\n"
                                        u"2\t-0L\tTMP \u2103\t09:05:04:007\t\r\n");
    const QByteArray bytes = textFileBytes(SmallList);
    QCOMPARE(bytes, expected);
    QCOMPARE(bytes.left(2), QByteArray("0\0", 2));      // no byte-order mark
    QVERIFY(bytes.contains(QByteArray("\xA9\x03", 2))); // the ohm sign as its code unit
    QVERIFY(textFileBytes({}).isEmpty());
}

void TestTextExport::savesRowsWithBothStatusTexts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.txt");
    RecordingExportHost host(path);
    QCOMPARE(saveTextFile(host, qsizetype(SmallList.size()), sourceOf(SmallList)),
             ExportOutcome::Saved);

    QCOMPARE(readAll(path), textFileBytes(SmallList));
    QCOMPARE(host.filters, QStringList{"TXT(*.txt)"});
    QCOMPARE(host.overwrites, QList<ExportHost::Overwrite>{ExportHost::Overwrite::DontAsk});
    QCOMPARE(host.events, (QStringList{"dialog TXT(*.txt) dont-ask", "paused 1",
                                       "status " + Started, "paused 0", "status " + Saved}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"readings.txt"});
}

void TestTextExport::emptyListGivesEmptyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.txt");
    RecordingExportHost host(path);
    QCOMPARE(saveTextFile(host, 0, sourceOf(SmallList)), ExportOutcome::Saved);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(host.statusTexts, (QStringList{Started, Saved}));
    QCOMPARE(host.pausedCalls, (QList<bool>{true, false}));
}

void TestTextExport::cancelTouchesNothing()
{
    RecordingExportHost host; // the dialog answers with no path
    QCOMPARE(saveTextFile(host, qsizetype(SmallList.size()), sourceOf(SmallList)),
             ExportOutcome::Cancelled);
    QCOMPARE(host.events, QStringList{"dialog TXT(*.txt) dont-ask"});
}

void TestTextExport::suffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension gets .txt") << "data"
                                            << "data.txt";
    QTest::newRow("already .txt: not doubled") << "data.txt"
                                               << "data.txt";
    QTest::newRow("upper-case .TXT counts as .txt") << "DATA.TXT"
                                                    << "DATA.TXT";
    QTest::newRow("another extension keeps it and gets .txt") << "data.csv"
                                                              << "data.csv.txt";
    QTest::newRow(".txt inside the name only") << "data.txt.bak"
                                               << "data.txt.bak.txt";
    QTest::newRow("a bare .tx is not .txt") << "data.tx"
                                            << "data.tx.txt";
}

void TestTextExport::suffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir dir;
    RecordingExportHost host(dir.filePath(chosen));
    QCOMPARE(saveTextFile(host, qsizetype(SmallList.size()), sourceOf(SmallList)),
             ExportOutcome::Saved);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
}

void TestTextExport::replacesExistingFileWithoutAsking()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.txt");
    writeFile(path, QByteArray(5000, 'x'));
    RecordingExportHost host(path);
    QCOMPARE(saveTextFile(host, 1, sourceOf(SmallList)), ExportOutcome::Saved);
    QCOMPARE(readAll(path), textFileBytes({SmallList.data(), 1}));
}

void TestTextExport::failureIsReportedAndHarmsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("reasonErrno"); // 0: any reason

    QTest::newRow("the name is taken by a folder") << "folder" << 0;
    QTest::newRow("the parent is a file, not a folder") << "parent is a file" << ENOTDIR;
    QTest::newRow("a write cut short (file size limit) keeps the old file") << "cut short" << EFBIG;
}

void TestTextExport::failureIsReportedAndHarmsNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, reasonErrno);
    QTemporaryDir dir;
    const QString existing = dir.filePath("kept.txt");
    const QByteArray oldContents("old contents, must survive");
    writeFile(existing, oldContents);

    // Enough rows to pass the limit several times over.
    std::vector<RowTexts> many(5000, SmallList[1]);
    QString chosen;
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
        chosen = dir.filePath("taken.txt");
    } else if (kind == "parent is a file") {
        chosen = existing + "/inner.txt";
    } else {
        chosen = existing;
        limit = std::make_unique<FileSizeLimit>(16 * 1024);
    }

    RecordingExportHost host(chosen);
    const ExportOutcome outcome = saveTextFile(host, qsizetype(many.size()), sourceOf(many));
    limit.reset();

    QCOMPARE(outcome, ExportOutcome::Failed);
    // Recording resumes before the message box waits for the user.
    QCOMPARE(host.events.size(), 6);
    QCOMPARE(host.events.first(5),
             (QStringList{"dialog TXT(*.txt) dont-ask", "paused 1", "status " + Started, "paused 0",
                          "status " + Failed}));
    QVERIFY(host.events[5].startsWith("message [error] "));
    QCOMPARE(host.captions, QStringList{"error"});
    QCOMPARE(host.kinds, QList<MessageKind>{MessageKind::Error}); // the error icon
    QVERIFY2(host.messages[0].startsWith(Failed + "\n"), qPrintable(host.messages[0]));
    // The system's reason follows the path.
    const QString reasonAt =
        Failed + "\n" + withExportSuffix(chosen, QString::fromLatin1(TextExportFilter)) + ": ";
    QVERIFY2(host.messages[0].startsWith(reasonAt), qPrintable(host.messages[0]));
    QVERIFY(host.messages[0].size() > reasonAt.size());
    if (reasonErrno != 0)
        QCOMPARE(host.messages[0].mid(reasonAt.size()),
                 QString::fromLocal8Bit(strerror(reasonErrno)));
    QCOMPARE(readAll(existing), oldContents);
    // No temporary file is left behind.
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(left, QStringList{"kept.txt"});
}

QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_text_export.moc"
