#pragma once

// The main window: menu, status bar with its clock, and the fixed tree of views.
// It owns the recording that the views and the worker threads share.

#include "face/pictures.h"
#include "link/recording.h"

#include <QBasicTimer>
#include <QMainWindow>

class CMyOrvexApp;
class CMyOrvexView;
class Cinfo;
class Clist;
class MessagePresenter;
class StatusPanes;

class CMainFrame : public QMainWindow {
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

    CMainFrame(CMyOrvexApp& app, MessagePresenter& messages, int screenWidth);
    ~CMainFrame() override;

    CMyOrvexView* recordsPane = nullptr;
    Cinfo* meterPane = nullptr;
    StatusPanes* statusPanes() const { return statusPanes_; }
    Clist* frontPanel() const;
    Recording& recording() { return recording_; }
    const PictureTable& pictures() const { return pictures_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildMenu();
    void buildPanes(MessagePresenter& messages, int screenWidth);

    CMyOrvexApp& app_;
    // Declared first: outlives every view (the views are deleted in the destructor's body).
    Recording recording_;
    const PictureTable pictures_; // drawn once, looked up by id
    StatusPanes* statusPanes_ = nullptr;
    QBasicTimer clockTimer_;
};
