// The recording held still for an export: paused once at the start, resumed
// once, at release() or at the end of the scope, whichever comes first.

#include "core/export/export_pause.h"
#include "recording_export_host.h"

#include <QtTest>

class TestExportPause : public QObject {
    Q_OBJECT

private slots:
    void resumesOnceAtReleaseOrScopeEnd_data();
    void resumesOnceAtReleaseOrScopeEnd();
};

void TestExportPause::resumesOnceAtReleaseOrScopeEnd_data()
{
    QTest::addColumn<int>("releases");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("left to the scope (a failure thrown)")
        << 0 << QStringList{"paused 1", "status inside", "paused 0", "status after"};
    QTest::newRow("released before the message")
        << 1 << QStringList{"paused 1", "status inside", "paused 0", "status after"};
    QTest::newRow("released twice: resumed once")
        << 2 << QStringList{"paused 1", "status inside", "paused 0", "status after"};
}

void TestExportPause::resumesOnceAtReleaseOrScopeEnd()
{
    QFETCH(int, releases);
    QFETCH(QStringList, events);
    RecordingExportHost host;
    {
        ExportPause pause(host);
        host.setStatusText("inside");
        QVERIFY(host.paused);
        for (int i = 0; i < releases; ++i)
            pause.release();
        if (releases > 0)
            host.setStatusText("after");
    }
    if (releases == 0)
        host.setStatusText("after");
    QCOMPARE(host.events, events);
    QVERIFY(!host.paused);
}

QTEST_GUILESS_MAIN(TestExportPause)
#include "tst_export_pause.moc"
