#pragma once

#include <optional>

// The main window on a simulated meter, offscreen, with a message recorder in
// place of message boxes.

#include "../../link/meter_scripts.h"
#include "link/meter_simulator.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/records/readings_list.h"
#include "ui/records/readings_model.h"
#include "ui/records/trend_graph.h"
#include "ui/window/app_controller.h"
#include "ui/window/main_window.h"
#include "ui/window/message_presenter.h"
#include "ui/window/status_panes.h"

#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include <memory>

// The one view of type `Part` in `window`, found as a user finds it: by looking.
// The window hands none of its panes out.
template <typename Part> Part* partOf(const QWidget* window)
{
    Part* part = window->findChild<Part*>();
    if (!part)
        qFatal("the window has no %s", Part::staticMetaObject.className());
    return part;
}

inline StatusPanes* statusOf(const QWidget* window)
{
    return partOf<StatusPanes>(window);
}

// The rows the readings list shows.
inline const ReadingsModel& readingsOf(const QWidget* window)
{
    const auto* model = qobject_cast<const ReadingsModel*>(partOf<ReadingsList>(window)->model());
    if (!model)
        qFatal("the readings list shows no ReadingsModel");
    return *model;
}

struct RecordedMessage {
    QString text;
    QString caption;
    MessageKind kind;
};

class MessageRecorder : public MessagePresenter {
public:
    void showMessage(QWidget*, const QString& text, const QString& caption,
                     MessageKind kind) override
    {
        messages.push_back({text, caption, kind});
    }
    std::vector<RecordedMessage> messages;
};

class AppRig {
public:
    // The window fits a screen's available area as large as `area`.
    // With `publishing`, recorded samples also go to that broker.
    explicit AppRig(const QString& portOverride = QString(), QRect area = QRect(0, 0, 1280, 1024),
                    std::optional<PublisherSettings> publishing = std::nullopt)
    {
        std::error_code error;
        meterOpened = meter.open(error);
        AppController::Options options;
        options.port =
            portOverride.isEmpty() ? QString::fromStdString(meter.portPath()) : portOverride;
        options.screenWidth = area.width() > 800 ? 1024 : 800;
        options.availableArea = area;
        options.journal = false; // tests never write into the user's recordings
        options.publishing = publishing;
        app = std::make_unique<AppController>(&messages);
        app->initInstance(options, [] { return std::vector<SerialPortEntry>(); });
    }
    ~AppRig()
    {
        app.reset();
        meter.stop();
    }

    // Presses Start and lets the meter play `source`; false (with the reason
    // logged) when Start did not connect.
    bool startStreaming(MeterSimulator::StepSource source)
    {
        QTest::mouseClick(panel()->startButton(), Qt::LeftButton);
        if (!session().isRunning()) {
            qWarning("Start failed: %s",
                     messages.messages.empty() ? "?" : qPrintable(messages.messages[0].text));
            return false;
        }
        meter.start(std::move(source));
        return true;
    }

    MainWindow* window() const { return app->mainWindow(); }
    FrontPanel* panel() const { return partOf<FrontPanel>(window()); }
    DialView* dial() const { return partOf<DialView>(window()); }
    TrendGraph* graph() const { return partOf<TrendGraph>(window()); }
    StatusPanes* status() const { return statusOf(window()); }
    const ReadingsModel& readings() const { return readingsOf(window()); }
    MeterSession& session() const { return app->session(); }

    MeterSimulator meter;
    bool meterOpened = false;
    MessageRecorder messages;
    std::unique_ptr<AppController> app;
};
