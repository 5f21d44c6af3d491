// Who holds a line: only holders of this very device are named, never a program
// using a line of the same numbers in another devpts instance, and never the far
// end of a pseudo-terminal.

#include "link/meter_simulator.h"
#include "link/port_holders.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/sysmacros.h>

Q_DECLARE_METATYPE(OpenNode)
Q_DECLARE_METATYPE(LineUse)

namespace {

const dev_t devtmpfs = makedev(0, 6);
const dev_t ourPts = makedev(0, 26);
const dev_t otherPts = makedev(0, 40);
const dev_t containerDev = makedev(0, 41); // a container's own /dev, a tmpfs
const dev_t usbTty = makedev(188, 0);
const dev_t ptmx = makedev(5, 2);

OpenNode master(dev_t node, long index, dev_t instance)
{
    return {node, ptmx, index, instance};
}

// A pty_holder process, ended (and waited for) with the test.
struct Holder {
    QProcess process;
    QByteArray said; // what followed "ready "

    bool start(const QStringList& arguments)
    {
        process.start(QStringLiteral(PTY_HOLDER), arguments);
        if (!process.waitForReadyRead(10000))
            return false;
        const QByteArray line = process.readLine().trimmed();
        said = line.startsWith("ready") ? line.mid(6) : line;
        return line.startsWith("ready");
    }
    ~Holder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

QList<qint64> pids(const std::vector<PortHolder>& holders)
{
    QList<qint64> result;
    for (const PortHolder& holder : holders)
        result << holder.pid;
    return result;
}

} // namespace

class TestPortHolders : public QObject {
    Q_OBJECT

private slots:
    void whatADescriptorIsToTheLine_data();
    void whatADescriptorIsToTheLine();
    void holdersOfThisLineAreNamedButNotItsFarEnd();
    void aLineOfTheSameNumberInAnotherDevptsIsNotThisOne();
};

void TestPortHolders::whatADescriptorIsToTheLine_data()
{
    QTest::addColumn<OpenNode>("line");
    QTest::addColumn<OpenNode>("open");
    QTest::addColumn<LineUse>("use");

    const OpenNode usb{devtmpfs, usbTty};
    const OpenNode pts3{ourPts, makedev(136, 3)};
    QTest::newRow("usb adapter through its /dev node") << usb << usb << LineUse::Line;
    // The kernel's device is one, whichever node opened it.
    QTest::newRow("usb adapter through a container's node")
        << usb << OpenNode{containerDev, usbTty} << LineUse::Line;
    QTest::newRow("another usb adapter")
        << usb << OpenNode{devtmpfs, makedev(188, 1)} << LineUse::Unrelated;
    QTest::newRow("a master beside a usb adapter")
        << usb << master(devtmpfs, 0, ourPts) << LineUse::Unrelated;

    QTest::newRow("pseudo-terminal in its own devpts") << pts3 << pts3 << LineUse::Line;
    QTest::newRow("same numbers in another devpts")
        << pts3 << OpenNode{otherPts, makedev(136, 3)} << LineUse::Unrelated;
    QTest::newRow("another line of the same devpts")
        << pts3 << OpenNode{ourPts, makedev(136, 4)} << LineUse::Unrelated;

    QTest::newRow("its master through /dev/ptmx")
        << pts3 << master(devtmpfs, 3, ourPts) << LineUse::FarEnd;
    QTest::newRow("its master through /dev/pts/ptmx")
        << pts3 << master(ourPts, 3, ourPts) << LineUse::FarEnd;
    QTest::newRow("master of the same index in another devpts")
        << pts3 << master(otherPts, 3, otherPts) << LineUse::Unrelated;
    QTest::newRow("master of the same index through a container's /dev/ptmx")
        << pts3 << master(containerDev, 3, otherPts) << LineUse::Unrelated;
    QTest::newRow("master whose devpts is unknown")
        << pts3 << master(devtmpfs, 3, 0) << LineUse::Unrelated;
    QTest::newRow("master of another line")
        << pts3 << master(devtmpfs, 4, ourPts) << LineUse::Unrelated;
    // Lines past 255 take the next major number.
    QTest::newRow("master of line 260")
        << OpenNode{ourPts, makedev(137, 4)} << master(devtmpfs, 260, ourPts) << LineUse::FarEnd;
    QTest::newRow("master of line 4 against line 260")
        << OpenNode{ourPts, makedev(137, 4)} << master(devtmpfs, 4, ourPts) << LineUse::Unrelated;
}

void TestPortHolders::whatADescriptorIsToTheLine()
{
    QFETCH(OpenNode, line);
    QFETCH(OpenNode, open);
    QFETCH(LineUse, use);
    QCOMPARE(lineUse(line, open), use);
}

void TestPortHolders::holdersOfThisLineAreNamedButNotItsFarEnd()
{
    MeterSimulator meter; // its master is ours, and we are never named
    std::error_code error;
    QVERIFY(meter.open(error));
    const QString path = QString::fromStdString(meter.portPath());
    QVERIFY(portHolders(meter.portPath()).empty());

    Holder terminal;
    QVERIFY2(terminal.start({QStringLiteral("hold"), path}), terminal.said.constData());
    const std::vector<PortHolder> holders = portHolders(meter.portPath());
    QCOMPARE(pids(holders), QList<qint64>{terminal.process.processId()});
    QCOMPARE(holders.front().program, QStringLiteral("pty_holder"));

    // A program holding both ends of its own line, through /dev/ptmx, is that
    // line's far end; and it holds nothing of ours.
    Holder simulator;
    QVERIFY2(simulator.start({QStringLiteral("own")}), simulator.said.constData());
    QVERIFY(portHolders(simulator.said.toStdString()).empty());
    QCOMPARE(pids(portHolders(meter.portPath())), QList<qint64>{terminal.process.processId()});
}

void TestPortHolders::aLineOfTheSameNumberInAnotherDevptsIsNotThisOne()
{
    MeterSimulator meter;
    std::error_code error;
    QVERIFY(meter.open(error));
    const QString path = QString::fromStdString(meter.portPath());
    const QString index = path.section(QLatin1Char('/'), -1);

    // Another devpts, as a container's, with a line of our number: one process
    // holds both its ends, a child of it the line alone.
    QTemporaryDir dir;
    Holder foreign;
    if (!foreign.start({QStringLiteral("instance"), dir.path(), index})) {
        if (foreign.said.startsWith("unsupported"))
            QSKIP(foreign.said.constData());
        QFAIL(foreign.said.constData());
    }
    const qint64 child = foreign.said.toLongLong();
    QVERIFY(child > 0);
    QVERIFY(portHolders(meter.portPath()).empty());

    // Seen from its own namespace, that line is held by the child alone.
    const std::string theirs = QStringLiteral("/proc/%1/root%2/%3")
                                   .arg(foreign.process.processId())
                                   .arg(dir.path(), index)
                                   .toStdString();
    QCOMPARE(pids(portHolders(theirs)), QList<qint64>{child});
}

QTEST_GUILESS_MAIN(TestPortHolders)
#include "tst_port_holders.moc"
