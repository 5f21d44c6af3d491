#pragma once

// The main window: menu, status bar with its clock, and the fixed tree of views.
// It owns the recording that the views and the worker threads share.

#include "art/picture_table.h"
#include "link/recording.h"

#include <QBasicTimer>
#include <QMainWindow>

class AppController;
class RecordsPane;
class MeterPane;
class FrontPanel;
class MessagePresenter;
class StatusPanes;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Menu command numbers.
    enum Command {
        PortSetCommand = 32772,
        SaveTextCommand = 32773,
        SaveWorkbookCommand = 32774,
        ExportGraphCommand = 32776,
        HelpCommand = 57664,
        ExitCommand = 57665,
    };

    MainWindow(AppController& app, MessagePresenter& messages, int screenWidth);
    ~MainWindow() override;

    RecordsPane* recordsPane = nullptr;
    MeterPane* meterPane = nullptr;
    StatusPanes* statusPanes() const { return statusPanes_; }
    FrontPanel* frontPanel() const;
    Recording& recording() { return recording_; }
    const PictureTable& pictures() const { return pictures_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildMenu();
    void buildPanes(MessagePresenter& messages, int screenWidth);

    AppController& app_;
    // Declared first: outlives every view (the views are deleted in the destructor's body).
    Recording recording_;
    const PictureTable pictures_; // drawn once, looked up by id
    StatusPanes* statusPanes_ = nullptr;
    QBasicTimer clockTimer_;
};
