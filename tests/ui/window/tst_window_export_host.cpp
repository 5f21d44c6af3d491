// The window's side of an export writes away from the GUI thread: the window
// goes on while a slow disk holds the writer up, a long write shows a progress
// dialog with what the status pane says, a quick one shows none, and a window
// that goes while its write is under way is told nothing. A workbook is filled and
// saved there too, saying its progress as it goes.

#include "link/meter_session.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"
#include "ui/window/window_export_host.h"
#include "workbook/workbook_engine.h"
#include "workbook/workbook_export.h"

#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class NoMessages : public MessagePresenter {
public:
    void showMessage(QWidget*, const QString& text, const QString&, MessageKind) override
    {
        said << text;
    }
    QStringList said;
};

// A disk that takes until the test lets it go.
struct SlowDisk {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;

    QString write()
    {
        std::unique_lock lock(mutex);
        // Generous: a fault makes the test fail, not hang.
        wake.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
        return QStringLiteral("written");
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    }
};

// The workbook engine, with a save that waits on a slow disk first.
class HeldEngine : public WorkbookEngine {
public:
    explicit HeldEngine(std::shared_ptr<SlowDisk> disk) : disk_(std::move(disk)) {}
    void saveAs(ObjectId workbook, const QString& path) override
    {
        disk_->write();
        WorkbookEngine::saveAs(workbook, path);
    }

private:
    std::shared_ptr<SlowDisk> disk_;
};

struct HostRig {
    QWidget window;
    StatusPanes* status = new StatusPanes(&window);
    MeterSession session;
    NoMessages messages;
    std::unique_ptr<WindowExportHost> host =
        std::make_unique<WindowExportHost>(&window, *status, session, messages);
};

QProgressDialog* progressOf(QWidget& window)
{
    QProgressDialog* dialog = window.findChild<QProgressDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

class TestWindowExportHost : public QObject {
    Q_OBJECT

private slots:
    void longWriteShowsProgressWhileTheWindowGoesOn();
    void quickWriteShowsNoProgress();
    void windowGoneBeforeTheWriteEndsIsToldNothing();
    void workbookIsSavedWhileTheWindowGoesOn();
    void workbookThatCannotBeSavedIsSaid();
};

void TestWindowExportHost::longWriteShowsProgressWhileTheWindowGoesOn()
{
    HostRig rig;
    rig.window.show();
    SlowDisk disk;
    auto release = qScopeGuard([&] { disk.release(); });
    QStringList answers;
    std::thread::id doneOn;
    rig.host->setStatusText(QStringLiteral("start to txt excel,please wait..."));
    rig.host->runInBackground([&disk] { return disk.write(); },
                              [&](const QString& answer) {
                                  answers << answer;
                                  doneOn = std::this_thread::get_id();
                              });
    // Back at once, the disk still busy: the GUI thread goes on.
    QCOMPARE(rig.host->writing(), 1);
    QTRY_VERIFY(progressOf(rig.window) != nullptr);
    QCOMPARE(progressOf(rig.window)->labelText(),
             QStringLiteral("start to txt excel,please wait..."));
    QVERIFY(answers.isEmpty());

    disk.release();
    QTRY_COMPARE(answers, QStringList{"written"});
    QCOMPARE(doneOn, std::this_thread::get_id());
    QCOMPARE(rig.host->writing(), 0);
    QTRY_VERIFY(progressOf(rig.window) == nullptr);
    QVERIFY(rig.messages.said.isEmpty());
}

void TestWindowExportHost::quickWriteShowsNoProgress()
{
    HostRig rig;
    rig.window.show();
    QStringList answers;
    rig.host->runInBackground([] { return QString(); },
                              [&](const QString& answer) { answers << answer; });
    QTRY_COMPARE(answers.size(), 1);
    QTest::qWait(ExportProgressDelayMs + 200);
    QVERIFY(rig.window.findChild<QProgressDialog*>() == nullptr);
}

void TestWindowExportHost::windowGoneBeforeTheWriteEndsIsToldNothing()
{
    HostRig rig;
    auto disk = std::make_shared<SlowDisk>(); // the worker's to keep
    bool told = false;
    rig.host->runInBackground([disk] { return disk->write(); },
                              [&told](const QString&) { told = true; });
    rig.host.reset();
    disk->release();
    QTest::qWait(200);
    QVERIFY(!told);
}

void TestWindowExportHost::workbookIsSavedWhileTheWindowGoesOn()
{
    HostRig rig;
    rig.window.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.xls"));
    rig.host->setFileChooser([&](const QString&, ExportHost::Overwrite) { return path; });
    auto disk = std::make_shared<SlowDisk>(); // the worker's engine keeps it
    auto release = qScopeGuard([&] { disk->release(); });
    const std::vector<RowTexts> rows = {{"1", "1.500", "DCV V", "08:00:00:000"},
                                        {"2", "0L", "DCV V", "08:00:00:500"}};
    const RowSource source{[&rows] { return std::uint64_t(rows.size()); },
                           [&rows](std::uint64_t row) { return rows.at(row); },
                           {}};
    const WorkbookServerFactory heldEngine = [disk](const QString&) {
        return std::make_unique<HeldEngine>(disk);
    };

    // Back while the save waits on the disk, the recording running again.
    QCOMPARE(exportWorkbook(*rig.host, source, heldEngine), ExportOutcome::Pending);
    QVERIFY(!rig.session.isPaused());
    QCOMPARE(rig.host->writing(), 1);
    // The worker's progress reaches the status pane and the dialog as it goes.
    const QString filled = QStringLiteral("finish 75%,please wait...");
    QTRY_COMPARE(rig.status->paneText(StatusPanes::MessagePane), filled);
    QTRY_VERIFY(progressOf(rig.window) != nullptr);
    QCOMPARE(progressOf(rig.window)->labelText(), filled);
    QVERIFY(!QFile::exists(path));

    disk->release();
    QTRY_COMPARE(rig.status->paneText(StatusPanes::MessagePane),
                 QStringLiteral("save excel file successfully"));
    QCOMPARE(rig.host->writing(), 0);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.read(2), QByteArray("PK"));
    QTRY_VERIFY(progressOf(rig.window) == nullptr);
    QVERIFY(rig.messages.said.isEmpty());
}

void TestWindowExportHost::workbookThatCannotBeSavedIsSaid()
{
    HostRig rig;
    QTemporaryDir dir;
    rig.host->setFileChooser([&](const QString&, ExportHost::Overwrite) {
        return dir.filePath(QStringLiteral("missing/run.xls"));
    });
    const std::vector<RowTexts> rows = {{"1", "1.500", "DCV V", "08:00:00:000"}};
    const RowSource source{[&rows] { return std::uint64_t(rows.size()); },
                           [&rows](std::uint64_t row) { return rows.at(row); },
                           {}};

    QCOMPARE(exportWorkbook(*rig.host, source), ExportOutcome::Pending);
    QTRY_COMPARE(rig.status->paneText(StatusPanes::MessagePane),
                 QStringLiteral("save excel file failed"));
    QCOMPARE(rig.messages.said.size(), 1);
    QVERIFY2(rig.messages.said[0].startsWith(QStringLiteral("Cannot ")),
             qPrintable(rig.messages.said[0]));
    QVERIFY(!rig.session.isPaused());
}

QTEST_MAIN(TestWindowExportHost)
#include "tst_window_export_host.moc"
