// The status bar's panes as a screen reader gets them: each pane's text is its
// accessible name, whatever it changes to, and its role the description.

#include "accessible_texts.h"
#include "ui/window/status_panes.h"

#include <QtTest>

#include <algorithm>

class TestStatusPanes : public QObject {
    Q_OBJECT

private slots:
    void paneTextIsWhatTheBusReads_data();
    void paneTextIsWhatTheBusReads();
};

void TestStatusPanes::paneTextIsWhatTheBusReads_data()
{
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("prompt") << int(StatusPanes::PromptPane) << "prompt"
                            << "ready"
                            << "exit";
    QTest::newRow("clock") << int(StatusPanes::ClockPane) << "clock"
                           << "2024-03-05 09:07:03"
                           << "2024-03-05 09:07:04";
    QTest::newRow("port") << int(StatusPanes::PortPane) << "port settings"
                          << "COM0,2400,N,8,1"
                          << "ttyUSB0,2400,N,8,1";
    QTest::newRow("line event") << int(StatusPanes::MessagePane) << "message"
                                << "meter disconnected: input/output error"
                                << "meter reconnected";
    QTest::newRow("graph readout") << int(StatusPanes::MessagePane) << "message"
                                   << "X = 12, Y = 0.250"
                                   << "X = 13, Y = -0.125";
}

void TestStatusPanes::paneTextIsWhatTheBusReads()
{
    QFETCH(int, pane);
    QFETCH(QString, role);
    QFETCH(QString, before);
    QFETCH(QString, after);

    StatusPanes panes;
    panes.show();
    for (const QString& text : {before, after}) {
        panes.setPaneText(pane, text);
        // The pane is found by its role, as the bus lists it among the others.
        const std::vector<SpokenText> spoken = spokenChildren(&panes);
        const auto found = std::find_if(spoken.begin(), spoken.end(),
                                        [&](const SpokenText& s) { return s.description == role; });
        QVERIFY2(found != spoken.end(), qPrintable(role));
        QCOMPARE(found->name, text);
    }
}

QTEST_MAIN(TestStatusPanes)

#include "tst_status_panes.moc"
