// Saving onto a full disk, over a file that is there already: each way of saving
// (the workbook, the text file, the bitmap, the recorder's output) fails, says
// why, and leaves the old file byte for byte as it was. A recorder that fills the
// disk as it goes leaves a file that ends with a whole row.

#include "../link/small_disk.h"
#include "core/export/graph_export.h"
#include "core/export/text_export.h"
#include "record_rig.h"
#include "recording_export_host.h"
#include "workbook/workbook_export.h"

#include <QtTest>

using namespace std::chrono_literals;
using A = Annunciator;

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void saveOverAnExistingFile_data();
    void saveOverAnExistingFile();
    void recorderFillingTheDiskEndsWithAWholeRow();
};

namespace {

std::vector<RowTexts> someRows(int count)
{
    std::vector<RowTexts> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i + 1), QStringLiteral("1.%1").arg(i, 3, 10, QChar('0')),
                        QStringLiteral("DCV V"),
                        QStringLiteral("08:00:%1:000").arg(i % 60, 2, 10, QChar('0'))});
    return rows;
}

// Saves by `way` to `path`; what the host was told lands in `host`, and for the
// recorder its stderr in `told`. True when the save claims success.
bool save(const QString& way, const QString& path, RecordingExportHost& host, QString& told)
{
    const std::vector<RowTexts> rows = someRows(12);
    if (way == QLatin1String("workbook")) {
        const RowSource source{[&] { return std::uint64_t(rows.size()); },
                               [&](std::uint64_t r) { return rows.at(r); },
                               {}};
        return exportWorkbook(host, source) == ExportOutcome::Saved;
    }
    if (way == QLatin1String("text"))
        return saveTextFile(host, qsizetype(rows.size()), [&](qsizetype r) {
                   return rows.at(std::size_t(r));
               }) == ExportOutcome::Saved;
    if (way == QLatin1String("bitmap")) {
        const std::vector<std::uint8_t> pixels(64 * 4, 0x80);
        const PixelRows picture{64, 64, 32, [&](int) { return pixels.data(); }};
        return exportGraphFile(host, picture) == ExportOutcome::Saved;
    }
    MeterSimulator meter;
    std::error_code error;
    if (!meter.open(error))
        return true;
    meter.start(steadySource(frameFor(1.5, 3, {A::Volt, A::DC})));
    Recorder recorder;
    recorder.start(
        {"--port", QString::fromStdString(meter.portPath()), "--output", path, "--duration", "2"});
    recorder.finish();
    told = recorder.errors();
    return recorder.process.exitCode() == 0;
}

} // namespace

void TestFullDisk::saveOverAnExistingFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << "workbook"
                              << "old.xls";
    QTest::newRow("text file") << "text"
                               << "old.txt";
    QTest::newRow("bitmap") << "bitmap"
                            << "old.bmp";
    QTest::newRow("recorder output") << "recorder"
                                     << "old.tsv";
}

void TestFullDisk::saveOverAnExistingFile()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString path = disk.filePath(name);
    QByteArray old;
    for (int i = 0; old.size() < 6000; ++i)
        old += "an earlier file, line " + QByteArray::number(i) + '\n';
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    QVERIFY(disk.fill());

    RecordingExportHost host(path);
    QString told;
    QVERIFY2(!save(way, path, host, told), "a save onto a full disk claimed success");

    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    QCOMPARE(disk.entries(), QStringList{name}); // no scratch file left behind
    // Said, with the system's reason; no success text, and no progress text last.
    if (way == QLatin1String("recorder")) {
        QVERIFY2(told.contains(QStringLiteral("No space left on device")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("recording ")), qPrintable(told));
        return;
    }
    QCOMPARE(host.messages.size(), 1);
    QVERIFY2(host.messages[0].contains(QStringLiteral("No space left on device")),
             qPrintable(host.messages[0]));
    for (const QString& text : host.statusTexts)
        QVERIFY2(!text.contains(QStringLiteral("success")), qPrintable(text));
    if (!host.statusTexts.isEmpty())
        QVERIFY2(host.statusTexts.last().contains(QStringLiteral("failed")),
                 qPrintable(host.statusTexts.last()));
}

// Two pages of room: the recorder writes rows until the disk is full, then ends
// with exit status 1 and a file whose last row is whole.
void TestFullDisk::recorderFillingTheDiskEndsWithAWholeRow()
{
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    QVERIFY(disk.fill(2));

    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const ReadingFrame volts = frameFor(1.5, 3, {A::Volt, A::DC});
    meter.start([volts]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{{volts.begin(), volts.end()}, 1ms};
    });
    const QString path = disk.filePath(QStringLiteral("run.jsonl"));
    Recorder recorder;
    recorder.start({"--port", QString::fromStdString(meter.portPath()), "--every-frame", "--format",
                    "jsonl", "--output", path, "--duration", "60"});
    QVERIFY(recorder.finish(60000));
    QCOMPARE(recorder.process.exitCode(), 1);
    QVERIFY2(recorder.errors().contains(QStringLiteral("No space left on device")),
             qPrintable(recorder.errors()));

    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.size() > SmallDisk::Page); // it ran until the disk was full
    const WrittenOutput out = parseOutput(RecordFormat::Jsonl, bytes);
    QVERIFY(out.endsWithLineBreak);
    QVERIFY2(out.problem.isEmpty(), qPrintable(out.problem));
    QCOMPARE(qsizetype(out.rows.size()), bytes.count('\n'));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
