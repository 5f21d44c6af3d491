// The window publishing to a real broker on loopback: the meter id in the topics
// follows the port PORT SET chose, unless one was given.

#include "../../net/broker_rig.h"
#include "app_test_rig.h"

#include "core/broker/broker_topics.h"
#include "net/publisher_setup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QtTest>

using A = Annunciator;

// Runs the real controller and window against a broker on loopback and checks under which topic
// the readings arrive. The options name one simulated meter's port, then the PORT SET dialog
// switches to a second one before recording starts, so the topic shows whether the id follows the
// port now in force. A given id must outlive that switch. Dialog and recording run through the
// event loop, hence the queued answer and the timed wait.
class TestAppPublishing : public QObject {
    Q_OBJECT

private slots:
    void readingsGoUnderThePortChosen_data();
    void readingsGoUnderThePortChosen();
};

void TestAppPublishing::readingsGoUnderThePortChosen_data()
{
    QTest::addColumn<QString>("givenId"); // empty: the port's
    QTest::newRow("the id follows the port") << QString();
    QTest::newRow("an id given stays") << QStringLiteral("bench-meter");
}

void TestAppPublishing::readingsGoUnderThePortChosen()
{
    QFETCH(QString, givenId);
    TestBroker broker;
    QVERIFY(broker.start());
    MeterSimulator first;
    MeterSimulator second;
    std::error_code error;
    QVERIFY(first.open(error) && second.open(error));
    const QString firstPath = QString::fromStdString(first.portPath());
    const QString secondPath = QString::fromStdString(second.portPath());
    const QString prefix = QString::fromLatin1(DefaultTopicPrefix);
    // Without two different ids the first data row could pass with the topic still taken from the
    // old port.
    QVERIFY(meterIdForPort(firstPath) != meterIdForPort(secondPath));

    PublisherSettings publishing;
    publishing.broker.host = QStringLiteral("127.0.0.1");
    publishing.broker.port = broker.port();
    publishing.discovery = false;
    publishing.meterId = givenId;
    MessageRecorder messages;
    AppController app(&messages);
    AppController::Options options;
    options.port = firstPath;
    options.screenWidth = 1024;
    options.journal = false;
    options.publishing = publishing;
    QVERIFY(app.initInstance(options, [secondPath] {
        return std::vector<SerialPortEntry>{{secondPath, secondPath, {}, {}}};
    }));
    // The + wildcard takes any meter id, so readings sent under a wrong id are caught by the last
    // loop as well.
    Subscriber readings;
    QVERIFY(readings.start(broker, prefix + QStringLiteral("/+/reading")));

    // Queued first because trigger() below does not return until the modal dialog closes; the
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* ports = dialog->findChild<QComboBox*>(QStringLiteral("portList"));
        ports->setCurrentIndex(ports->findText(secondPath));
        dialog->accept();
    });
    app.mainWindow()->actions().portSet->trigger();
    QCOMPARE(app.settings().portName, secondPath);

    app.startRecording();
    QVERIFY(app.session().isRunning());
    second.start(steadySource(frameFor(1.5, 1, {A::Volt, A::DC})));
    const QString expected =
        readingTopic(prefix, givenId.isEmpty() ? meterIdForPort(secondPath) : givenId);
    QTRY_VERIFY_WITH_TIMEOUT(!readings.payloads(expected).isEmpty(), 15000);
    app.session().stop();
    second.stop();
    // The trailing blank ends the topic, so a longer id with the same beginning does not pass.
    for (const QString& line : readings.lines())
        QVERIFY2(line.startsWith(expected + QLatin1Char(' ')), qPrintable(line));
}

QTEST_MAIN(TestAppPublishing)
#include "tst_app_publishing.moc"
