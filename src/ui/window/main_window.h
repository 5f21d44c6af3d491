#pragma once

// The main window: menu, status bar, and the fixed tree of views. It assembles
// the readings model, the views and the exports, and connects them to the meter
// session it is given (the application controller owns it); the views never
// reach each other and nothing outside the window reaches its panes.

#include "art/picture_table.h"
#include "ui/records/readings_model.h"
#include "ui/window/window_export_host.h"

#include <QMainWindow>
#include <QRect>

#include <array>
#include <memory>

class ExportCommands;
class FocusRing;
class FrontPanel;
class MessagePresenter;
class MeterPane;
class MeterSession;
class QAction;
class RecordsPane;
class ScreenFitter;
class StatusPanes;
class StatusPresenter;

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

    // The views follow `session` and the buttons drive it; it must outlive the window.
    MainWindow(MeterSession& session, MessagePresenter& messages, int screenWidth);
    ~MainWindow() override;

    const Actions& actions() const { return actions_; }
    const PictureTable& pictures() const { return pictures_; }
    // What the status bar says; the controller hands it the port and the broker.
    StatusPresenter& status() const { return *status_; }

    // The area of the desktop the window must fit in; by default (a null rect) the
    // available area of the screen it is on.
    void setAvailableArea(const QRect& area);
    // Answers the exports' save dialogs instead of the user (tests).
    void setFileChooser(WindowExportHost::FileChooser chooser);

signals:
    // The Start button (or its key): the owner of the session and the port
    // settings starts it.
    void startRequested();

protected:
    bool event(QEvent* event) override;

private:
    void buildMenu();
    void buildPanes(const MeterSession& session, int screenWidth);
    void buildKeys();
    void connectViews(MeterSession& session);
    void connectExports(MeterSession& session);
    FrontPanel* frontPanel() const;
    // The four panes F6 moves between: graph, list, dial, front panel.
    std::array<QWidget*, 4> panes() const;
    void focusPane(int step);

    MessagePresenter& messages_;
    // Declared first: outlive every view (the views are deleted in the destructor's body).
    ReadingsModel readings_; // the list's rows; the exports read them too
    // Drawn once, looked up by id; the dial and the panel draw their own backgrounds.
    const PictureTable pictures_{PictureTable::Drawn::ForWindow};
    Actions actions_;
    std::unique_ptr<ExportCommands> exports_;
    RecordsPane* recordsPane_ = nullptr;
    MeterPane* meterPane_ = nullptr;
    StatusPanes* statusPanes_ = nullptr;
    StatusPresenter* status_ = nullptr;
    FocusRing* focusRing_ = nullptr;
    ScreenFitter* fitter_ = nullptr;
};
