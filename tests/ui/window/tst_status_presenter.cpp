// The status bar's words: what the line, the journal and the broker do reaches
// pane 3 in the texts the user reads, and the end of a silence clears only its
// own words, as a withdrawn offer of a meter plugged in clears only its own. The clock turns over
// with the meter's frames and samples, in the wake that paints them, not only on its own timer.

#include "../../link/loopback_server.h"
#include "link/meter_session.h"
#include "net/reading_publisher.h"
#include "ui/window/status_panes.h"
#include "ui/window/status_presenter.h"

#include <QtTest>

namespace {

// One event as a row writes it: "what" or "what:argument" (two arguments: "a|b").
void play(StatusPresenter& presenter, MeterSession& session, ReadingPublisher& publisher,
          const QString& event)
{
    // The name ends at the first colon and the rest stays whole, further colons included. "journal
    // continued:/r/b.tsv|the file was deleted" gives the name "journal continued", first
    // "/r/b.tsv" and second "the file was deleted". Without a colon the argument is empty.
    const QString what = event.section(QLatin1Char(':'), 0, 0);
    const QString argument = event.section(QLatin1Char(':'), 1);
    const QString first = argument.section(QLatin1Char('|'), 0, 0);
    const QString second = argument.section(QLatin1Char('|'), 1);
    // Qt signals are public, so the events are emitted straight from the session and publisher
    // objects, with no meter or broker behind them. Only the two offer events call the presenter
    // itself.
    if (what == "lost")
        emit session.lineLost(argument);
    else if (what == "restored")
        emit session.lineRestored();
    else if (what == "silent")
        emit session.silenceChanged(true);
    else if (what == "speaking")
        emit session.silenceChanged(false);
    else if (what == "journal")
        emit session.journalStarted(argument);
    else if (what == "journal continued")
        emit session.journalContinued(first, second);
    else if (what == "journal failed")
        emit session.journalFailed(argument);
    else if (what == "broker connected")
        emit publisher.connected();
    else if (what == "broker unreachable")
        emit publisher.unreachable(argument);
    else if (what == "broker refused")
        emit publisher.refused(argument);
    else if (what == "dropped")
        emit publisher.readingsDropped(argument.toULongLong());
    else if (what == "publish refused")
        emit publisher.publishRefused(first, second, 1);
    else if (what == "note")
        emit publisher.note(argument);
    else if (what == "offer") {
        // A copy of the family's line with just the baud changed. The row's "19200 7O1" therefore
        // shows that the rate comes from the line passed in, while the 7O1 is the family's own.
        LineSettings line = protocolFamily(Protocol::Es519xx).line;
        line.baud = 19200;
        presenter.showMeterFound(argument, Protocol::Es519xx, line);
    } else if (what == "withdraw")
        presenter.withdrawMeterFound();
    else
        QFAIL(qPrintable("no such event: " + event));
}

} // namespace

class TestStatusPresenter : public QObject {
    Q_OBJECT

private slots:
    void eventsAreWordedInTheMessagePane_data();
    void eventsAreWordedInTheMessagePane();
    void promptPortAndClock();
    void aServersLineIsSaidOnceAtTheStart();
    void clockFollowsTheMeter_data();
    void clockFollowsTheMeter();
};

// Each row plays its events in order and names only the text left at the end, so a row with
// several events tests which message wins.
void TestStatusPresenter::eventsAreWordedInTheMessagePane_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("shown");

    QTest::newRow("line lost, with the reason")
        << QStringList{"lost:input/output error"} << "meter disconnected: input/output error";
    QTest::newRow("line restored") << QStringList{"lost:gone", "restored"} << "meter reconnected";
    QTest::newRow("silent meter") << QStringList{"silent"} << "no data from the meter";
    // The silence text is still in the pane when the meter speaks again, so the pane ends empty.
    // In the next row a journal message has replaced it and must survive the same event.
    QTest::newRow("speaking again clears the silence") << QStringList{"silent", "speaking"} << "";
    QTest::newRow("speaking again keeps a newer message")
        << QStringList{"silent", "journal continued:/r/b.tsv|the file was deleted", "speaking"}
        << "recording to /r/b.tsv (a new file: the file was deleted)";
    QTest::newRow("journal named at Start")
        << QStringList{"journal:/r/a.tsv"} << "recording to /r/a.tsv";
    QTest::newRow("journal not written")
        << QStringList{"journal failed:No space left on device"}
        << "journal not written (recording goes on in memory): No space left on device";
    QTest::newRow("broker connected") << QStringList{"broker connected"} << "broker connected";
    QTest::newRow("broker unreachable") << QStringList{"broker unreachable:connection refused"}
                                        << "broker unreachable: connection refused";
    QTest::newRow("broker refused the client")
        << QStringList{"broker refused:not authorised"} << "broker refused: not authorised";
    QTest::newRow("readings dropped") << QStringList{"dropped:12"} << "12 readings not published";
    // The text is built from the topic and the reason; the count of 1 that play() passes does not
    // appear in it.
    QTest::newRow("publishes refused")
        << QStringList{"publish refused:orvex/m/reading|not authorized"}
        << "broker refused readings on orvex/m/reading: not authorized";
    QTest::newRow("a broker's note as it is")
        << QStringList{"note:the broker speaks MQTT 3.1.1"} << "the broker speaks MQTT 3.1.1";
    QTest::newRow("a meter heard on a cable plugged in")
        << QStringList{"offer:hidraw3"}
        << "meter found on hidraw3: es519xx, 19200 7O1: Start records it";
    QTest::newRow("the offer withdrawn") << QStringList{"offer:hidraw3", "withdraw"} << "";
    // The lost line has overwritten the offer by the time it is withdrawn, so the withdrawal must
    // leave the pane alone.
    QTest::newRow("withdrawing keeps a newer message")
        << QStringList{"offer:hidraw3", "lost:gone", "withdraw"} << "meter disconnected: gone";
}

void TestStatusPresenter::eventsAreWordedInTheMessagePane()
{
    QFETCH(QStringList, events);
    QFETCH(QString, shown);
    StatusPanes panes;
    StatusPresenter presenter(panes);
    // Never started: it serves only as the sender of signals.
    MeterSession session;
    ReadingPublisher publisher{PublisherSettings{}};
    // Both must be followed before the first event is played, since a signal emitted with nothing
    // connected is lost.
    presenter.followSession(session);
    presenter.followPublisher(publisher);
    for (const QString& event : events)
        play(presenter, session, publisher, event);
    // Read straight after the last emit with no event loop run between, so the presenter has to
    // write the pane within the signal call.
    QCOMPARE(panes.paneText(StatusPanes::MessagePane), shown);
}

void TestStatusPresenter::promptPortAndClock()
{
    StatusPanes panes;
    StatusPresenter presenter(panes);
    QCOMPARE(panes.paneText(StatusPanes::PromptPane), QStringLiteral("ready"));
    presenter.showPrompt(QStringLiteral("exit"));
    QCOMPARE(panes.paneText(StatusPanes::PromptPane), QStringLiteral("exit"));
    // An empty prompt brings back "ready", the text the pane also starts with.
    presenter.showPrompt(QString());
    QCOMPARE(panes.paneText(StatusPanes::PromptPane), QStringLiteral("ready"));

    presenter.showPort(QStringLiteral("ttyUSB0"));
    // Only the port's name is passed in; 2400,N,8,1 is what the presenter shows when no other line
    // has been given.
    QCOMPARE(panes.paneText(StatusPanes::PortPane), QStringLiteral("ttyUSB0,2400,N,8,1"));

    const QRegularExpression clock(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // The wait runs the event loop, which lets the clock's timer fire. Only the shape of the text
    // is checked, as the time itself differs on each run.
    QTRY_VERIFY_WITH_TIMEOUT(clock.match(panes.paneText(StatusPanes::ClockPane)).hasMatch(), 3000);
}

// A port whose line the network server sets: said as Start begins, and with the
// journal's file; a serial port's start says nothing of its line.
void TestStatusPresenter::aServersLineIsSaidOnceAtTheStart()
{
    // Has to be listening before its port number goes into the address that the session opens.
    LoopbackServer server;
    QVERIFY(server.listen());
    StatusPanes panes;
    StatusPresenter presenter(panes);
    MeterSession session;
    presenter.followSession(session);
    QVERIFY(session.start(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port()), 60));
    // Nothing is waited for after start() returns, so the words must already be in the pane by
    // then.
    QCOMPARE(panes.paneText(StatusPanes::MessagePane),
             QStringLiteral("the line settings are the server's"));
    // Emitted by hand to replace the first message. The pane holds one text at a time, so the note
    // about the line is repeated in brackets after the file's name.
    emit session.journalStarted(QStringLiteral("/r/a.tsv"));
    QCOMPARE(panes.paneText(StatusPanes::MessagePane),
             QStringLiteral("recording to /r/a.tsv (the line settings are the server's)"));
    session.stop();
}

void TestStatusPresenter::clockFollowsTheMeter_data()
{
    QTest::addColumn<bool>("frame");
    QTest::newRow("a frame") << true;
    QTest::newRow("a sample") << false;
}

// Runs once for each of the two signals, with a fresh presenter each time, so neither can pass on
// a clock text left by the other.
void TestStatusPresenter::clockFollowsTheMeter()
{
    QFETCH(bool, frame);
    StatusPanes panes;
    StatusPresenter presenter(panes);
    MeterSession session;
    // Connects the session's signals without filling the clock, which the next check relies on: a
    // time found later can only come from the emit.
    presenter.followSession(session);
    // No event is processed here: the clock's own timer cannot have fired.
    QCOMPARE(panes.paneText(StatusPanes::ClockPane), QString());
    if (frame)
        emit session.meterFrameAccepted(MeterFrame{});
    else
        emit session.sampleRecorded(MeterReading{1.5, 1, Mode::DcVolt}, 0, LocalTime::now());
    const QRegularExpression clock(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // A plain check, not a waiting one: waiting would run the event loop and let the timer fill
    // the pane, hiding a missed signal.
    QVERIFY(clock.match(panes.paneText(StatusPanes::ClockPane)).hasMatch());
}

// The panes and the clock's timer need an application object, which this main creates before the
// tests run.
QTEST_MAIN(TestStatusPresenter)
#include "tst_status_presenter.moc"
