#pragma once

// PORT SET: the port the meter is read from, the meter's family (or Auto) and the
// samples taken a minute. The dialog only proposes: it hands the chosen settings
// back and writes nothing. FLASH PORT re-lists the ports at once and then listens
// for a meter on them in the background; an entry with a meter streaming says so
// (and names a family other than the default) in its tooltip, and the family
// heard on the port chosen becomes the Meter choice.

#include "core/ports/port_settings.h"
#include "core/ports/probe_result.h"
#include "core/ports/serial_port_entry.h"
#include "link/background_probe.h"
#include "link/port_discovery.h"
#include "link/port_probe.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class PortSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // `listPorts` is asked at opening and by FLASH PORT. `extraPorts` (a port given
    // on the command line, the demo meter's) are offered after the listed ones, so
    // that OK never loses them.
    PortSettingsDialog(const PortSettings& current, PortLister listPorts,
                       std::vector<SerialPortEntry> extraPorts = {}, QWidget* parent = nullptr);

    // The settings to keep: the chosen ones once OK ended the dialog, else the ones
    // it was opened with (Cancel, Escape and the close box change nothing).
    PortSettings chosenSettings() const { return chosen_; }

    // FLASH PORT then also listens for a meter through `probe`, on every entry but
    // the console's. Without a probe it only re-lists.
    void setMeterProbe(MeterProbe probe, QStringList consoleNames = activeConsoleNames());

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshPortList();
    void flashPorts();
    void listenForMeters();
    void showMeters(const std::vector<ProbeResult>& results);
    void showSelectedPortTip();
    void showRate();
    void chooseMeterHeard(const ProbeResult& heard);

    PortSettings current_;
    PortSettings chosen_;
    PortLister listPorts_;
    std::vector<SerialPortEntry> extraPorts_;
    std::vector<SerialPortEntry> offered_;

    QComboBox* portList_ = nullptr;
    QComboBox* meterList_ = nullptr;
    std::vector<MeterChoice> meterChoices_;
    QPushButton* flashButton_ = nullptr;
    QSlider* rateSlider_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;

    QStringList consoleNames_;
    std::vector<int> listenedEntries_; // the offered entry of each path listened on
    bool userChose_ = false;           // an entry picked by hand since FLASH PORT
    bool userChoseMeter_ = false;      // a meter picked by hand since FLASH PORT
    // Last, so that it goes first: the listening ends before the widgets do.
    std::unique_ptr<BackgroundProbe> probe_;
};
