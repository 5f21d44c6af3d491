// The front panel's connection to the meter: Start, Stop, Exit, Reset and the
// showing of each recorded sample.

#include "ui/face/front_panel.h"

#include "core/app_rules.h"
#include "core/local_time.h"
#include "core/max_min.h"
#include "core/port_settings.h"
#include "link/recording.h"
#include "ui/face/dial_view.h"
#include "ui/records/readings_list.h"
#include "ui/records/trend_graph.h"
#include "ui/window/message_presenter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <thread>

void FrontPanel::onStart()
{
    if (connection_.isOpen()) {
        context_.messages.showMessage(this, QStringLiteral("please close port fist"),
                                      QStringLiteral("please close port fist"));
        return;
    }

    const std::string path = devicePathFor(context_.settings.portName).toStdString();
    std::error_code error;
    if (!connection_.openPort(path, error)) {
        context_.messages.showMessage(this,
                                      QStringLiteral("open port error\n") +
                                          QString::fromStdString(describeOpenError(error, path)),
                                      QStringLiteral("error"));
        return;
    }

    // A new connection starts from a blank display and wants a sample at once.
    blankDisplay();
    recording_.sampleReady.store(0, std::memory_order_release);

    ReaderHooks hooks;
    hooks.frameSink = [this](const ReadingFrame& frame) {
        // By value to the GUI thread, in order; dropped if the panel is gone.
        QMetaObject::invokeMethod(
            this, [this, frame] { updateSegments(frame); }, Qt::QueuedConnection);
    };
    auto requestShow = [this](std::uint64_t ticket) {
        QMetaObject::invokeMethod(
            this, [this, ticket] { onSampleTimer(ticket); }, Qt::QueuedConnection);
    };
    if (!connection_.startThreads(context_.settings.samplingRate, std::move(hooks),
                                  std::move(requestShow))) {
        context_.messages.showMessage(this, QStringLiteral("open thread error,try again"),
                                      QStringLiteral("error"));
        return;
    }

    startButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    recording_.portRunning.store(1, std::memory_order_release);
}

void FrontPanel::onStop()
{
    connection_.stop();
    startButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    recording_.portRunning.store(0, std::memory_order_release);
}

void FrontPanel::onExit()
{
    QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
}

void FrontPanel::teardown()
{
    connection_.stop();
    recording_.portRunning.store(0, std::memory_order_release);
}

void FrontPanel::onSampleTimer(std::uint64_t ticket)
{
    // A ticket that Reset cancelled or a newer request replaced is not shown.
    if (!connection_.handOver().claim(ticket))
        return;
    if (recording_.sampleReady.load(std::memory_order_acquire) != 1)
        return;

    const MeterReading reading = recording_.reading;
    updateMaxMin();
    if (list_)
        list_->addReadingRow(reading.decimals, reading.mode, reading.value);
    if (dial_ && dial_->drawing == 0) {
        dial_->dialValue = reading.value;
        dial_->chooseRange(reading.value, reading.mode);
        dial_->drawDial();
    }
    if (graph_)
        graph_->updateGraph(reading.mode);
    recording_.sampleReady.store(0, std::memory_order_release);
    emit sampleShown(reading);
}

void FrontPanel::updateMaxMin()
{
    const MeterReading& reading = recording_.reading;
    ModeIndex lastMode = recording_.lastMode.load(std::memory_order_acquire);
    const MaxMinUpdate update =
        applyMaxMin(reading, recording_.maxValue, recording_.minValue, lastMode);
    recording_.lastMode.store(lastMode, std::memory_order_release);
    if (update.newRun)
        recording_.store.setModeStart(modeStartFor(recording_.store.count()));

    const QString unit = UnitTable[reading.mode < ModeCount ? reading.mode : 0];
    if (update.maxReached) {
        maxValueBox_->setText(formatValue(recording_.maxValue, reading.decimals) + unit);
        maxTimeBox_->setText(formatTimeOfDay(LocalTime::now()));
    }
    if (update.minReached) {
        minValueBox_->setText(formatValue(recording_.minValue, reading.decimals) + unit);
        minTimeBox_->setText(formatTimeOfDay(LocalTime::now()));
    }
}

void FrontPanel::onReset()
{
    connection_.handOver().cancel(); // a waiting sample is not shown now
    recording_.paused.store(1, std::memory_order_release);
    recording_.store.restart();
    recording_.lastMode.store(0, std::memory_order_release);
    if (list_)
        list_->deleteAllRows();
    if (dial_) {
        dial_->dialValue = 0.0;
        dial_->dialRange = 0;
        dial_->drawDial();
    }
    if (graph_)
        graph_->updateGraph(0);
    QThread::msleep(10);
    recording_.paused.store(0, std::memory_order_release);
}
