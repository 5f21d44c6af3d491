#pragma once

// The main window: menu, status bar with its clock, and the fixed tree of views.
// It creates the meter session, the readings model, the views and the exports,
// and connects them; the views never reach each other and nothing outside the
// window reaches its panes.

#include "art/picture_table.h"
#include "core/ports/port_settings.h"
#include "link/meter_session.h"
#include "ui/records/readings_model.h"
#include "ui/window/window_export_host.h"

#include <QBasicTimer>
#include <QMainWindow>
#include <QRect>

#include <array>
#include <memory>

class FocusRing;
class FrontPanel;
class MessagePresenter;
class MeterPane;
class QAction;
class QScrollArea;
class RecordsExporter;
class RecordsPane;
class StatusPanes;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The menu items; the application controller connects them to its commands.
    struct Actions {
        QAction* saveWorkbook = nullptr;
        QAction* saveText = nullptr;
        QAction* exportGraph = nullptr;
        QAction* openRecording = nullptr;
        QAction* liveAnalysis = nullptr;
        QAction* exit = nullptr;
        QAction* portSet = nullptr;
        QAction* help = nullptr;
    };

    MainWindow(MessagePresenter& messages, int screenWidth);
    ~MainWindow() override;

    MeterSession& session() { return session_; }
    const Actions& actions() const { return actions_; }
    const PictureTable& pictures() const { return pictures_; }

    // Where each recording's journal goes; empty: none.
    void setJournalDirectory(const QString& directory);
    // The area of the desktop the window must fit in; by default (a null rect) the
    // available area of the screen it is on.
    void setAvailableArea(const QRect& area);
    // The port Start will open, in status pane 1.
    void showPort(const QString& portName);
    // A line in status pane 3, where the line and the broker say what they do.
    void showMessage(const QString& text);
    // Answers the exports' save dialogs instead of the user (tests).
    void setFileChooser(WindowExportHost::FileChooser chooser);

signals:
    // The Start button (or its key): the owner of the port settings answers
    // with startRecording().
    void startRequested();

public slots:
    // Opens `settings`' port at its rate and starts recording.
    void startRecording(const PortSettings& settings);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildMenu();
    void buildPanes(int screenWidth);
    void buildKeys();
    void connectViews();
    void connectExports();
    FrontPanel* frontPanel() const;
    // The four panes F6 moves between: graph, list, dial, front panel.
    std::array<QWidget*, 4> panes() const;
    void focusPane(int step);
    QRect availableArea() const;
    void fitAvailableArea();

    MessagePresenter& messages_;
    // Declared first: outlive every view (the views are deleted in the destructor's body).
    MeterSession session_;
    ReadingsModel readings_; // the list's rows; the exports read them too
    // Drawn once, looked up by id; the dial and the panel draw their own backgrounds.
    const PictureTable pictures_{PictureTable::Drawn::ForWindow};
    Actions actions_;
    std::unique_ptr<RecordsExporter> exporter_;
    RecordsPane* recordsPane_ = nullptr;
    MeterPane* meterPane_ = nullptr;
    StatusPanes* statusPanes_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    FocusRing* focusRing_ = nullptr;
    QRect availableArea_;
    QSize normalSize_;        // the fixed size on a screen it fits
    QSize normalContentSize_; // the views' size then
    QBasicTimer clockTimer_;
};
