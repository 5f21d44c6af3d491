// PORT SET offscreen, on injected port lists: what the list offers and selects,
// FLASH PORT, the rate label, and what OK and Cancel hand back.

#include "core/meter/meter_display.h"
#include "core/ports/port_choice.h"
#include "core/shell/app_rules.h"
#include "link/meter_simulator.h"
#include "ui/settings/port_settings_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using Entries = std::vector<SerialPortEntry>;

static Entries ports(const QStringList& names)
{
    Entries entries;
    for (const QString& name : names)
        entries.push_back({name, QStringLiteral("/dev/") + name, QString(), QString()});
    return entries;
}

static PortSettings settings(const QString& portName, int portIndex, int samplingRate)
{
    PortSettings s;
    s.portName = portName;
    s.portIndex = std::uint16_t(portIndex);
    s.samplingRate = std::uint16_t(samplingRate);
    return s;
}

// One opened dialog and its controls.
struct OpenDialog {
    PortSettingsDialog dialog;
    QComboBox* portList;
    QPushButton* flash;
    QSlider* slider;
    QLabel* rateLabel;
    QPushButton* ok;

    OpenDialog(const PortSettings& current, PortLister lister, Entries extras = {})
        : dialog(current, std::move(lister), std::move(extras)),
          portList(dialog.findChild<QComboBox*>(QStringLiteral("portList"))),
          flash(dialog.findChild<QPushButton*>(QStringLiteral("flashPort"))),
          slider(dialog.findChild<QSlider*>(QStringLiteral("rateSlider"))),
          rateLabel(dialog.findChild<QLabel*>(QStringLiteral("rateLabel"))),
          ok(dialog.findChild<QPushButton*>(QStringLiteral("okButton")))
    {
        dialog.show();
    }

    bool ready()
    {
        return portList && flash && slider && rateLabel && ok &&
               QTest::qWaitForWindowExposed(&dialog);
    }

    QStringList entries() const
    {
        QStringList names;
        for (int i = 0; i < portList->count(); ++i)
            names << portList->itemText(i);
        return names;
    }

    PortSettings pressOk()
    {
        QTest::mouseClick(ok, Qt::LeftButton);
        return dialog.chosenSettings();
    }
};

// A stand-in for listening on ports: notes what it was asked, then holds until the
// test lets it answer (or it is cancelled); a meter "streams" on `meterPaths`.
struct HeldProbe {
    struct State {
        std::mutex mutex;
        QStringList asked;
        std::atomic<bool> released{false};
        std::atomic<bool> cancelled{false};
        QStringList meterPaths;
        // The family the meters are heard speaking, and its line as heard.
        Protocol protocol = DefaultProtocol;
        LineSettings line;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    MeterProbe probe() const
    {
        return [state = state](const QStringList& paths, const ProbeCancel& cancel) {
            {
                std::lock_guard lock(state->mutex);
                state->asked = paths;
            }
            std::vector<ProbeResult> results;
            while (!state->released.load()) {
                if (cancel.waitFor(std::chrono::milliseconds(10))) {
                    state->cancelled = true;
                    return results;
                }
            }
            for (const QString& path : paths) {
                ProbeResult r;
                r.path = path;
                r.outcome = state->meterPaths.contains(path) ? ProbeResult::Outcome::MeterFound
                                                             : ProbeResult::Outcome::Silent;
                r.reading = {1.5, 3, Mode::DcVolt};
                r.protocol = state->protocol;
                r.line = state->line;
                results.push_back(r);
            }
            return results;
        };
    }
    QStringList asked() const
    {
        std::lock_guard lock(state->mutex);
        return state->asked;
    }
    void release() { state->released = true; }
};

static bool operator==(const PortSettings& a, const PortSettings& b)
{
    return a.portName == b.portName && a.portIndex == b.portIndex &&
           a.samplingRate == b.samplingRate && a.meter == b.meter;
}

static char* toString(const PortSettings& s)
{
    return QTest::toString(
        QStringLiteral("%1 #%2 @%3").arg(s.portName).arg(s.portIndex).arg(s.samplingRate));
}

class TestPortSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void captionAndControls();
    void emptyListGivesNoPort();
    void systemOrderKept();
    void rememberedIndexBeyondTheList();
    void flashPortThenCancelChangesNothing_data();
    void flashPortThenCancelChangesNothing();
    void flashPortThenOkTakesTheFirstPort();
    void twelveCharacterNameShown_data();
    void twelveCharacterNameShown();
    void rateLabelFollowsTheSlider_data();
    void rateLabelFollowsTheSlider();
    void okWritesTheThreeSettings();
    void extraPortsOfferedAndKept();
    void toolTipsTellAdaptersApart();
    void flashPortListsAtOnceThenMarksTheMeter();
    void flashPortLeavesAPickByHand();
    void meterChoiceIsHandedBack_data();
    void meterChoiceIsHandedBack();
    void flashPortPicksTheFamilyHeard_data();
    void flashPortPicksTheFamilyHeard();
    void flashPortLeavesTheConsoleAlone();
    void closedWhileListening();
    void flashPortHearsASimulatedMeter();
};

void TestPortSettingsDialog::captionAndControls()
{
    OpenDialog d(PortSettings{}, [] { return ports({"ttyS0"}); });
    QVERIFY(d.ready());
    QCOMPARE(d.dialog.windowTitle(), QStringLiteral("PORT SET"));
    QCOMPARE(d.flash->text(), QStringLiteral("FLASH PORT"));
    QCOMPARE(d.ok->text(), QStringLiteral("OK"));
    QVERIFY(d.ok->isDefault());
    QCOMPARE(d.slider->minimum(), 1);
    QCOMPARE(d.slider->maximum(), 120);
    QCOMPARE(d.slider->orientation(), Qt::Horizontal);
    // The slider sits in its group box, below the rate label.
    auto* group = qobject_cast<QGroupBox*>(d.slider->parentWidget());
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Data sampling"));
    QVERIFY(d.rateLabel->geometry().bottom() <= d.slider->geometry().top());
}

void TestPortSettingsDialog::emptyListGivesNoPort()
{
    OpenDialog d(settings("ttyUSB0", 0, 45), [] { return Entries{}; });
    QVERIFY(d.ready());
    QCOMPARE(d.portList->count(), 0);
    QCOMPARE(d.portList->currentIndex(), -1);

    const PortSettings chosen = d.pressOk();
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(chosen, settings("", 65535, 45));
    QCOMPARE(portStatusText(chosen.portName), QStringLiteral("NO PORT"));

    // The next opening, with ports back, selects nothing.
    OpenDialog next(chosen, [] { return ports({"ttyUSB0", "ttyUSB1"}); });
    QVERIFY(next.ready());
    QCOMPARE(next.portList->currentIndex(), -1);
}

void TestPortSettingsDialog::systemOrderKept()
{
    OpenDialog d(settings("COM3", 0, 120), [] {
        return ports({"COM3", "COM1", "ttyUSB1", "ttyUSB0"});
    });
    QVERIFY(d.ready());
    QCOMPARE(d.entries(), (QStringList{"COM3", "COM1", "ttyUSB1", "ttyUSB0"}));
    QCOMPARE(d.portList->currentText(), QStringLiteral("COM3"));
}

void TestPortSettingsDialog::rememberedIndexBeyondTheList()
{
    // The port at remembered position 2 is unplugged: two ports are left.
    OpenDialog d(settings("ttyUSB1", 2, 120), [] { return ports({"ttyS0", "ttyUSB0"}); });
    QVERIFY(d.ready());
    QCOMPARE(d.portList->count(), 2);
    QCOMPARE(d.portList->currentIndex(), -1);
    QCOMPARE(d.portList->currentText(), QString());
    // OK keeps the user's port rather than dropping it.
    QCOMPARE(d.pressOk(), settings("ttyUSB1", 65535, 120));
}

void TestPortSettingsDialog::flashPortThenCancelChangesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close box") << false;
}

void TestPortSettingsDialog::flashPortThenCancelChangesNothing()
{
    QFETCH(bool, escape);
    // An adapter is plugged in while the dialog is open: FLASH PORT finds it first.
    auto listing = std::make_shared<Entries>(ports({"ttyS0", "ttyUSB0"}));
    const PortSettings before = settings("ttyUSB0", 1, 30);
    OpenDialog d(before, [listing] { return *listing; });
    QVERIFY(d.ready());
    QCOMPARE(d.portList->currentText(), QStringLiteral("ttyUSB0"));

    *listing = ports({"ttyACM0", "ttyS0", "ttyUSB0"});
    QTest::mouseClick(d.flash, Qt::LeftButton);
    QCOMPARE(d.entries(), (QStringList{"ttyACM0", "ttyS0", "ttyUSB0"}));
    QCOMPARE(d.portList->currentIndex(), 0);
    QTest::keyClick(d.slider, Qt::Key_End);
    QVERIFY(d.dialog.isVisible());

    if (escape)
        QTest::keyClick(&d.dialog, Qt::Key_Escape);
    else
        QVERIFY(d.dialog.close());
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(d.dialog.chosenSettings(), before);
}

void TestPortSettingsDialog::flashPortThenOkTakesTheFirstPort()
{
    auto listing = std::make_shared<Entries>();
    OpenDialog d(settings("COM0", 0, 120), [listing] { return *listing; });
    QVERIFY(d.ready());
    QCOMPARE(d.portList->count(), 0);

    *listing = ports({"ttyUSB3", "ttyUSB2"});
    QTest::mouseClick(d.flash, Qt::LeftButton);
    QCOMPARE(d.entries(), (QStringList{"ttyUSB3", "ttyUSB2"}));
    QCOMPARE(d.pressOk(), settings("ttyUSB3", 0, 120));
}

void TestPortSettingsDialog::twelveCharacterNameShown_data()
{
    QTest::addColumn<bool>("atOpening");
    QTest::newRow("listed at opening") << true;
    QTest::newRow("plugged in, found by FLASH PORT") << false;
}

void TestPortSettingsDialog::twelveCharacterNameShown()
{
    QFETCH(bool, atOpening);
    const QString longName = QStringLiteral("ttyUSB-meter");
    QCOMPARE(longName.size(), 12);
    const Entries withLongName = ports({"ttyS0", longName, "ttyS1"});
    auto listing = std::make_shared<Entries>(atOpening ? withLongName : ports({"ttyS0"}));
    OpenDialog d(settings("ttyS0", 0, 120), [listing] { return *listing; });
    QVERIFY(d.ready());
    if (!atOpening) {
        *listing = withLongName;
        QTest::mouseClick(d.flash, Qt::LeftButton);
    }
    // Neither it nor the ports after it are dropped.
    QCOMPARE(d.entries(), (QStringList{"ttyS0", longName, "ttyS1"}));
    QTest::keyClick(d.portList, Qt::Key_Down);
    QCOMPARE(d.portList->currentText(), longName);
    // The closed list grows to show the whole name.
    const int textWidth = d.portList->fontMetrics().horizontalAdvance(longName);
    QTRY_VERIFY2(
        d.portList->width() >= textWidth + 20,
        qPrintable(
            QStringLiteral("list %1 wide, name %2").arg(d.portList->width()).arg(textWidth)));
    QCOMPARE(d.pressOk(), settings(longName, 1, 120));
}

void TestPortSettingsDialog::rateLabelFollowsTheSlider_data()
{
    QTest::addColumn<int>("openedAt");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("movedTo");
    QTest::newRow("60, one step up") << 60 << int(Qt::Key_Right) << 61;
    QTest::newRow("60, dragged to the low end") << 60 << int(Qt::Key_Home) << 1;
    QTest::newRow("1, to the high end") << 1 << int(Qt::Key_End) << 120;
    QTest::newRow("120, one step down") << 120 << int(Qt::Key_Left) << 119;
    QTest::newRow("120, a page down") << 120 << int(Qt::Key_PageDown) << 110;
}

void TestPortSettingsDialog::rateLabelFollowsTheSlider()
{
    QFETCH(int, openedAt);
    QFETCH(int, key);
    QFETCH(int, movedTo);
    OpenDialog d(settings("ttyS0", 0, openedAt), [] { return ports({"ttyS0"}); });
    QVERIFY(d.ready());
    QCOMPARE(d.slider->value(), openedAt);
    QCOMPARE(d.rateLabel->text(), QStringLiteral("Sampling Rate:   %1/Minute").arg(openedAt));

    QTest::keyClick(d.slider, Qt::Key(key));
    QCOMPARE(d.slider->value(), movedTo);
    QCOMPARE(d.rateLabel->text(), QStringLiteral("Sampling Rate:   %1/Minute").arg(movedTo));
    QCOMPARE(int(d.pressOk().samplingRate), movedTo);
}

void TestPortSettingsDialog::okWritesTheThreeSettings()
{
    OpenDialog d(settings("ttyS0", 0, 120), [] { return ports({"ttyS0", "ttyS1", "COM4"}); });
    QVERIFY(d.ready());
    QTest::keyClick(d.portList, Qt::Key_End);
    QCOMPARE(d.portList->currentText(), QStringLiteral("COM4"));
    d.slider->setValue(7);
    // Return presses the default button, OK.
    QTest::keyClick(&d.dialog, Qt::Key_Return);
    QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(d.dialog.chosenSettings(), settings("COM4", 2, 7));
    QCOMPARE(portStatusText(d.dialog.chosenSettings().portName), QStringLiteral("COM4,2400,N,8,1"));
}

void TestPortSettingsDialog::extraPortsOfferedAndKept()
{
    // The demo meter's pseudo-terminal is in use; a command-line port names a listed one.
    const Entries extras{namedPortEntry("/dev/pts/7", "demo meter"),
                         namedPortEntry("/dev/ttyUSB0")};
    OpenDialog d(
        settings("/dev/pts/7", 0, 120),
        [] {
            return ports({"ttyS0", "ttyUSB0"});
        },
        extras);
    QVERIFY(d.ready());
    QCOMPARE(d.entries(), (QStringList{"ttyS0", "ttyUSB0", "/dev/pts/7"}));
    QCOMPARE(d.portList->currentText(), QStringLiteral("/dev/pts/7"));

    // Still there after FLASH PORT, and OK straight away keeps the port in use.
    QTest::mouseClick(d.flash, Qt::LeftButton);
    QCOMPARE(d.entries(), (QStringList{"ttyS0", "ttyUSB0", "/dev/pts/7"}));
    QTest::keyClick(d.portList, Qt::Key_End);
    QCOMPARE(d.pressOk(), settings("/dev/pts/7", 2, 120));
}

void TestPortSettingsDialog::toolTipsTellAdaptersApart()
{
    const QString byId0 = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
    const QString byId1 = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A907XQ3C-if00-port0");
    const Entries listed{{"ttyUSB0", "/dev/ttyUSB0", byId0, "FT232R USB UART (FTDI)"},
                         {"ttyUSB1", "/dev/ttyUSB1", byId1, "FT232R USB UART (FTDI)"},
                         {"ttyS0", "/dev/ttyS0", "", ""}};
    OpenDialog d(settings("ttyUSB1", 1, 120), [&] { return listed; });
    QVERIFY(d.ready());
    QCOMPARE(d.portList->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("FT232R USB UART (FTDI) \u2014 ") + byId0);
    QCOMPARE(d.portList->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("FT232R USB UART (FTDI) \u2014 ") + byId1);
    QCOMPARE(d.portList->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0"));
    // The closed list tells which adapter is chosen.
    QCOMPARE(d.portList->toolTip(), QStringLiteral("FT232R USB UART (FTDI) \u2014 ") + byId1);
    QTest::keyClick(d.portList, Qt::Key_Up);
    QCOMPARE(d.portList->toolTip(), QStringLiteral("FT232R USB UART (FTDI) \u2014 ") + byId0);
}

void TestPortSettingsDialog::flashPortListsAtOnceThenMarksTheMeter()
{
    auto listing = std::make_shared<Entries>(ports({"ttyUSB0"}));
    OpenDialog d(settings("ttyUSB0", 0, 120), [listing] { return *listing; });
    HeldProbe held;
    held.state->meterPaths = {"/dev/ttyUSB2"};
    d.dialog.setMeterProbe(held.probe(), {});
    QVERIFY(d.ready());

    *listing = ports({"ttyUSB0", "ttyUSB1", "ttyUSB2"});
    QTest::mouseClick(d.flash, Qt::LeftButton);
    // The list is up while the listening goes on: the dialog does not wait for it.
    QCOMPARE(d.entries(), (QStringList{"ttyUSB0", "ttyUSB1", "ttyUSB2"}));
    QCOMPARE(d.portList->currentIndex(), 0);
    QTRY_COMPARE(held.asked(), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}));
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(d.portList->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB2"));

    held.release();
    QTRY_COMPARE(d.portList->itemData(2, Qt::ToolTipRole).toString(),
                 QStringLiteral("meter streaming: 1.500 V \u2014 /dev/ttyUSB2"));
    QCOMPARE(d.portList->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB1"));
    // FLASH PORT's first entry gives way to the meter; the texts stay the names.
    QCOMPARE(d.portList->currentIndex(), 2);
    QCOMPARE(d.portList->toolTip(), QStringLiteral("meter streaming: 1.500 V \u2014 /dev/ttyUSB2"));
    QCOMPARE(d.entries(), (QStringList{"ttyUSB0", "ttyUSB1", "ttyUSB2"}));
    QCOMPARE(d.pressOk(), settings("ttyUSB2", 2, 120));
}

void TestPortSettingsDialog::flashPortLeavesAPickByHand()
{
    OpenDialog d(settings("ttyUSB0", 0, 120), [] {
        return ports({"ttyUSB0", "ttyUSB1", "ttyUSB2"});
    });
    HeldProbe held;
    held.state->meterPaths = {"/dev/ttyUSB2"};
    d.dialog.setMeterProbe(held.probe(), {});
    QVERIFY(d.ready());

    QTest::mouseClick(d.flash, Qt::LeftButton);
    QTRY_VERIFY(!held.asked().isEmpty());
    QTest::keyClick(d.portList, Qt::Key_Down); // the user picks ttyUSB1 meanwhile
    QCOMPARE(d.portList->currentIndex(), 1);
    held.release();
    QTRY_VERIFY(d.portList->itemData(2, Qt::ToolTipRole).toString().startsWith("meter streaming"));
    QCOMPARE(d.portList->currentIndex(), 1);
}

void TestPortSettingsDialog::flashPortLeavesTheConsoleAlone()
{
    OpenDialog d(settings("ttyUSB0", 0, 120), [] { return ports({"ttyS0", "ttyUSB0"}); });
    HeldProbe held;
    held.release();
    d.dialog.setMeterProbe(held.probe(), {"ttyS0", "console"});
    QVERIFY(d.ready());
    QTest::mouseClick(d.flash, Qt::LeftButton);
    QTRY_COMPARE(held.asked(), QStringList{"/dev/ttyUSB0"});
}

void TestPortSettingsDialog::closedWhileListening()
{
    HeldProbe held; // never released: only a cancel ends it
    auto dialog = std::make_unique<PortSettingsDialog>(settings("ttyUSB0", 0, 120),
                                                       [] { return ports({"ttyUSB0"}); });
    dialog->setMeterProbe(held.probe(), {});
    dialog->show();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("flashPort")), Qt::LeftButton);
    QTRY_VERIFY(!held.asked().isEmpty());
    QElapsedTimer clock;
    clock.start();
    dialog.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(held.state->cancelled.load());
    QTest::qWait(50); // nothing queued for the dialog may arrive now
}

// The real listening, as the app wires it, on a simulated meter and a silent line.
void TestPortSettingsDialog::flashPortHearsASimulatedMeter()
{
    MeterSimulator meter;
    MeterSimulator silent;
    std::error_code error;
    QVERIFY(meter.open(error));
    QVERIFY(silent.open(error));
    const ReadingFrame frame =
        encodeDisplay(displayForValue(4.7, 3).with(Annunciator::Ohm).with(Annunciator::Kilo));
    meter.start([frame]() -> std::optional<MeterSimulator::Step> {
        return MeterSimulator::Step{{frame.begin(), frame.end()}, std::chrono::milliseconds(250)};
    });
    const QString meterPath = QString::fromStdString(meter.portPath());
    const QString silentPath = QString::fromStdString(silent.portPath());

    OpenDialog d(settings("ttyUSB0", 0, 120), {},
                 Entries{namedPortEntry(silentPath), namedPortEntry(meterPath)});
    d.dialog.setMeterProbe(listenOnPorts, {});
    QVERIFY(d.ready());
    QTest::mouseClick(d.flash, Qt::LeftButton);
    QCOMPARE(d.portList->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(d.portList->currentIndex(), 1, 10000);
    QCOMPARE(d.portList->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("meter streaming: 4.700 K\u03A9"));
    QVERIFY(d.portList->itemData(0, Qt::ToolTipRole).toString().isEmpty());
}

Q_DECLARE_METATYPE(MeterChoice)

static QComboBox* meterList(OpenDialog& d)
{
    return d.dialog.findChild<QComboBox*>(QStringLiteral("meterList"));
}

void TestPortSettingsDialog::meterChoiceIsHandedBack_data()
{
    QTest::addColumn<MeterChoice>("current");
    QTest::addColumn<int>("keyDowns"); // from the current entry
    QTest::addColumn<MeterChoice>("chosen");
    const std::vector<MeterChoice> all = meterChoices();
    QTest::newRow("the default kept") << MeterChoice{} << 0 << MeterChoice{};
    QTest::newRow("the next family picked") << MeterChoice{} << 1 << all[1];
    QTest::newRow("Auto picked, the last entry") << MeterChoice{} << int(all.size()) << all.back();
    QTest::newRow("a family chosen before opens chosen") << all[2] << 0 << all[2];
}

void TestPortSettingsDialog::meterChoiceIsHandedBack()
{
    QFETCH(MeterChoice, current);
    QFETCH(int, keyDowns);
    QFETCH(MeterChoice, chosen);
    PortSettings opened = settings("ttyUSB0", 0, 120);
    opened.meter = current;
    OpenDialog d(opened, [] { return ports({"ttyUSB0"}); });
    QVERIFY(d.ready());
    QComboBox* meters = meterList(d);
    QVERIFY(meters);
    QCOMPARE(meters->currentText(), meterChoiceText(current));
    for (int i = 0; i < keyDowns; ++i)
        QTest::keyClick(meters, Qt::Key_Down);
    PortSettings expected = opened;
    expected.meter = chosen;
    QCOMPARE(d.pressOk(), expected);
}

void TestPortSettingsDialog::flashPortPicksTheFamilyHeard_data()
{
    QTest::addColumn<bool>("pickedByHand");
    QTest::newRow("the family heard becomes the meter") << false;
    QTest::newRow("a meter picked by hand meanwhile stays") << true;
}

void TestPortSettingsDialog::flashPortPicksTheFamilyHeard()
{
    QFETCH(bool, pickedByHand);
    OpenDialog d(settings("ttyUSB0", 0, 120), [] { return ports({"ttyUSB0", "ttyUSB1"}); });
    HeldProbe held;
    held.state->meterPaths = {"/dev/ttyUSB1"};
    held.state->protocol = Protocol::Es519xx;
    held.state->line = protocolFamily(Protocol::Es519xx).line;
    held.state->line.baud = 2400; // heard at its other speed
    d.dialog.setMeterProbe(held.probe(), {});
    QVERIFY(d.ready());
    QComboBox* meters = meterList(d);
    QVERIFY(meters);

    QTest::mouseClick(d.flash, Qt::LeftButton);
    QTRY_VERIFY(!held.asked().isEmpty());
    if (pickedByHand)
        QTest::keyClick(meters, Qt::Key_Down);
    const QString byHand = meters->currentText();
    held.release();
    QTRY_COMPARE(d.portList->itemData(1, Qt::ToolTipRole).toString(),
                 QStringLiteral("meter streaming: es519xx, 2400 7O1: 1.500 V \u2014 /dev/ttyUSB1"));
    QCOMPARE(d.portList->currentIndex(), 1);
    const MeterChoice heard{false, Protocol::Es519xx, 2400};
    if (pickedByHand)
        QCOMPARE(meters->currentText(), byHand);
    else
        QCOMPARE(meters->currentText(), meterChoiceText(heard));
    const PortSettings chosen = d.pressOk();
    QCOMPARE(chosen.meter == heard, !pickedByHand);
}

QTEST_MAIN(TestPortSettingsDialog)
#include "tst_port_settings_dialog.moc"
