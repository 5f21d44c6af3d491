// The graph bitmap export's flow: the dialog it asks for, the path used as
// given, and failures reported without harming an existing file.

#include "core/export/graph_export.h"
#include "recording_export_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// A small picture: every pixel one grey.
struct GreyPicture {
    GreyPicture() : bytes(std::size_t(Width * Height * 4), 220)
    {
        rows = {Width, Height, 32, [this](int y) { return bytes.data() + y * Width * 4; }};
    }
    GreyPicture(const GreyPicture&) = delete;

    static constexpr int Width = 5;
    static constexpr int Height = 3;
    std::vector<std::uint8_t> bytes;
    PixelRows rows;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestGraphExport : public QObject {
    Q_OBJECT

private slots:
    void savesThePictureAtThePathAsGiven();
    void cancelWritesNothing();
    void failureIsReportedAndKeepsTheOldFile();
    void aPictureThatCannotBeStoredIsReportedBeforeAsking();
};

void TestGraphExport::savesThePictureAtThePathAsGiven()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("graph"); // no extension is added
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();

    const GreyPicture picture;
    RecordingExportHost host(path);
    QCOMPARE(exportGraphFile(host, picture.rows), ExportOutcome::Saved);
    QCOMPARE(readAll(path), encodeBmp(picture.rows));
    QCOMPARE(host.filters, QStringList{"*.bmp"});
    QCOMPARE(host.overwrites, QList<ExportHost::Overwrite>{ExportHost::Overwrite::Ask});
    // It shows nothing on success and does not hold the recording.
    QVERIFY(host.statusTexts.isEmpty());
    QVERIFY(host.messages.isEmpty());
    QVERIFY(host.pausedCalls.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"graph"});
}

void TestGraphExport::cancelWritesNothing()
{
    const GreyPicture picture;
    RecordingExportHost host;
    QCOMPARE(exportGraphFile(host, picture.rows), ExportOutcome::Cancelled);
    QVERIFY(host.statusTexts.isEmpty());
    QVERIFY(host.messages.isEmpty());
}

void TestGraphExport::failureIsReportedAndKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("kept.bmp");
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();

    const GreyPicture picture;
    RecordingExportHost host(existing + "/inner.bmp"); // its parent is a file
    QCOMPARE(exportGraphFile(host, picture.rows), ExportOutcome::Failed);
    QCOMPARE(host.statusTexts, QStringList{"export graph failed"});
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(host.messages[0].startsWith("export graph failed\n" + existing + "/inner.bmp: "));
    QCOMPARE(readAll(existing), QByteArray("old picture"));
}

void TestGraphExport::aPictureThatCannotBeStoredIsReportedBeforeAsking()
{
    RecordingExportHost host("/nowhere/graph.bmp");
    QCOMPARE(exportGraphFile(host, PixelRows{0, 0, 32, {}}), ExportOutcome::Failed);
    QVERIFY(host.filters.isEmpty());
    QCOMPARE(host.statusTexts, QStringList{"export graph failed"});
    QCOMPARE(host.messages.size(), 1);
}

QTEST_GUILESS_MAIN(TestGraphExport)
#include "tst_graph_export.moc"
