#include "ui/settings/port_settings_dialog.h"

#include "core/ports/port_choice.h"
#include "core/ports/port_report.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int ShortestListChars = 10; // an empty list still looks like a list
constexpr int SliderWidth = 320;      // room for 120 positions to be told apart
constexpr int Indent = 16;
} // namespace

PortSettingsDialog::PortSettingsDialog(const PortSettings& current, PortLister listPorts,
                                       std::vector<SerialPortEntry> extraPorts, QWidget* parent)
    : QDialog(parent), current_(current), chosen_(current), listPorts_(std::move(listPorts)),
      extraPorts_(std::move(extraPorts))
{
    setWindowTitle(QStringLiteral("PORT SET"));

    portList_ = new QComboBox(this);
    portList_->setObjectName(QStringLiteral("portList"));
    portList_->setAccessibleName(QStringLiteral("port"));
    // Grows with the longest name: no port is cut short.
    portList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    portList_->setMinimumContentsLength(ShortestListChars);
    flashButton_ = new QPushButton(QStringLiteral("FLASH PORT"), this);
    flashButton_->setObjectName(QStringLiteral("flashPort"));
    flashButton_->setAutoDefault(false);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portList_);
    portRow->addSpacing(Indent);
    portRow->addWidget(flashButton_);
    portRow->addStretch(1);

    // The families by name and line, then Auto; the one in use is shown.
    meterChoices_ = meterChoices();
    meterList_ = new QComboBox(this);
    meterList_->setObjectName(QStringLiteral("meterList"));
    meterList_->setAccessibleName(QStringLiteral("meter"));
    meterList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const MeterChoice& choice : meterChoices_)
        meterList_->addItem(meterChoiceText(choice));
    const auto shown = std::find(meterChoices_.begin(), meterChoices_.end(), current_.meter);
    meterList_->setCurrentIndex(
        shown == meterChoices_.end() ? 0 : int(std::distance(meterChoices_.begin(), shown)));
    auto* meterLabel = new QLabel(QStringLiteral("Meter:"), this);
    meterLabel->setBuddy(meterList_);
    auto* meterRow = new QHBoxLayout;
    meterRow->addWidget(meterLabel);
    meterRow->addWidget(meterList_);
    meterRow->addStretch(1);

    auto* sampling = new QGroupBox(QStringLiteral("Data sampling"), this);
    rateLabel_ = new QLabel(QStringLiteral("Sampling Rate:"), sampling);
    rateLabel_->setObjectName(QStringLiteral("rateLabel"));
    rateSlider_ = new QSlider(Qt::Horizontal, sampling);
    rateSlider_->setObjectName(QStringLiteral("rateSlider"));
    rateSlider_->setAccessibleName(QStringLiteral("samples a minute"));
    rateSlider_->setRange(MinSamplingRate, MaxSamplingRate);
    rateSlider_->setTickPosition(QSlider::NoTicks);
    rateSlider_->setMinimumWidth(SliderWidth);
    rateSlider_->setValue(current_.samplingRate);
    auto* samplingLayout = new QVBoxLayout(sampling);
    auto* labelRow = new QHBoxLayout;
    labelRow->addSpacing(Indent);
    labelRow->addWidget(rateLabel_, 1);
    samplingLayout->addLayout(labelRow);
    samplingLayout->addWidget(rateSlider_);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(okButton_);
    okRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(portRow);
    layout->addLayout(meterRow);
    layout->addWidget(sampling);
    layout->addLayout(okRow);

    connect(flashButton_, &QPushButton::clicked, this, &PortSettingsDialog::flashPorts);
    connect(okButton_, &QPushButton::clicked, this, &PortSettingsDialog::accept);
    connect(rateSlider_, &QSlider::valueChanged, this, &PortSettingsDialog::showRate);
    connect(portList_, &QComboBox::currentIndexChanged, this,
            &PortSettingsDialog::showSelectedPortTip);
    // Only a pick by hand: a meter found later must not override it.
    connect(portList_, &QComboBox::activated, this, [this] { userChose_ = true; });
    connect(meterList_, &QComboBox::activated, this, [this] { userChoseMeter_ = true; });

    showRate();
    refreshPortList();
    portList_->setCurrentIndex(initialSelection(offered_, current_));
    showSelectedPortTip();
}

void PortSettingsDialog::accept()
{
    chosen_ = acceptedSettings(current_, offered_, portList_->currentIndex(), rateSlider_->value());
    const int meter = meterList_->currentIndex();
    chosen_.meter = meter >= 0 && meter < int(meterChoices_.size())
                        ? meterChoices_[std::size_t(meter)]
                        : current_.meter;
    QDialog::accept();
}

void PortSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    showRate();
}

void PortSettingsDialog::refreshPortList()
{
    offered_ =
        offeredPorts(listPorts_ ? listPorts_() : std::vector<SerialPortEntry>{}, extraPorts_);
    const QSignalBlocker quiet(portList_);
    portList_->clear();
    for (const SerialPortEntry& entry : offered_) {
        portList_->addItem(entry.name);
        const QString tip = portToolTip(entry);
        if (!tip.isEmpty())
            portList_->setItemData(portList_->count() - 1, tip, Qt::ToolTipRole);
    }
    // Adding to an empty list selects its first entry; the caller decides.
    portList_->setCurrentIndex(NoSelection);
}

void PortSettingsDialog::setMeterProbe(MeterProbe probe, QStringList consoleNames)
{
    consoleNames_ = std::move(consoleNames);
    probe_ = std::make_unique<BackgroundProbe>(std::move(probe));
    connect(probe_.get(), &BackgroundProbe::finished, this, &PortSettingsDialog::showMeters);
}

void PortSettingsDialog::flashPorts()
{
    refreshPortList();
    portList_->setCurrentIndex(selectionAfterRefresh(offered_));
    userChose_ = false;
    userChoseMeter_ = false;
    showSelectedPortTip();
    listenForMeters();
}

void PortSettingsDialog::listenForMeters()
{
    if (!probe_)
        return;
    // The list is up already; the listening takes up to 2 s and answers later.
    const std::vector<SerialPortEntry> candidates = probeCandidates(offered_, consoleNames_);
    listenedEntries_.clear();
    QStringList paths;
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        const bool candidate =
            std::find(candidates.begin(), candidates.end(), offered_[i]) != candidates.end();
        if (candidate) {
            listenedEntries_.push_back(int(i));
            paths << entryDevicePath(offered_[i]);
        }
    }
    if (paths.isEmpty())
        probe_->cancel();
    else
        probe_->start(paths);
}

void PortSettingsDialog::showMeters(const std::vector<ProbeResult>& results)
{
    std::vector<int> meters;
    for (std::size_t i = 0; i < results.size() && i < listenedEntries_.size(); ++i) {
        if (results[i].outcome != ProbeResult::Outcome::MeterFound)
            continue;
        const int entry = listenedEntries_[i];
        portList_->setItemData(
            entry, meterToolTip(offered_[std::size_t(entry)], heardMeterText(results[i])),
            Qt::ToolTipRole);
        meters.push_back(entry);
    }
    portList_->setCurrentIndex(
        selectionAfterListening(portList_->currentIndex(), userChose_, meters));
    for (std::size_t i = 0; i < results.size() && i < listenedEntries_.size(); ++i) {
        if (listenedEntries_[i] == portList_->currentIndex() &&
            results[i].outcome == ProbeResult::Outcome::MeterFound)
            chooseMeterHeard(results[i]);
    }
    showSelectedPortTip();
}

// The family heard on the port chosen becomes the Meter, at the speed it was
// heard at, unless a meter was picked by hand meanwhile.
void PortSettingsDialog::chooseMeterHeard(const ProbeResult& heard)
{
    if (userChoseMeter_)
        return;
    for (std::size_t i = 0; i < meterChoices_.size(); ++i) {
        const MeterChoice& choice = meterChoices_[i];
        if (!choice.automatic && choice.protocol == heard.protocol &&
            meterChoiceLine(choice).baud == heard.line.baud) {
            meterList_->setCurrentIndex(int(i));
            return;
        }
    }
}

void PortSettingsDialog::showSelectedPortTip()
{
    portList_->setToolTip(portList_->currentData(Qt::ToolTipRole).toString());
}

void PortSettingsDialog::showRate()
{
    rateLabel_->setText(samplingRateText(rateSlider_->value()));
}
