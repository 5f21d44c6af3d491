#pragma once

// The main window: menu, status bar with its clock, and the fixed tree of views.
// It creates the meter session and the views and connects them; the views never
// reach each other.

#include "art/picture_table.h"
#include "core/port_settings.h"
#include "link/meter_session.h"

#include <QBasicTimer>
#include <QMainWindow>

class FrontPanel;
class MessagePresenter;
class MeterPane;
class QAction;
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
        QAction* exit = nullptr;
        QAction* portSet = nullptr;
        QAction* help = nullptr;
    };

    // `settings` is read at every Start and outlives the window.
    MainWindow(const PortSettings& settings, MessagePresenter& messages, int screenWidth);
    ~MainWindow() override;

    MeterSession& session() { return session_; }
    const Actions& actions() const { return actions_; }
    StatusPanes* statusPanes() const { return statusPanes_; }
    RecordsPane* recordsPane() const { return recordsPane_; }
    MeterPane* meterPane() const { return meterPane_; }
    FrontPanel* frontPanel() const;
    const PictureTable& pictures() const { return pictures_; }

    // Where each recording's journal goes; empty: none.
    void setJournalDirectory(const QString& directory);

public slots:
    // Start with the current port and rate (the Start button and --start).
    void startRecording();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildMenu();
    void buildPanes(int screenWidth);
    void connectViews();

    const PortSettings& settings_;
    MessagePresenter& messages_;
    // Declared first: outlives every view (the views are deleted in the destructor's body).
    MeterSession session_;
    const PictureTable pictures_; // drawn once, looked up by id
    Actions actions_;
    RecordsPane* recordsPane_ = nullptr;
    MeterPane* meterPane_ = nullptr;
    StatusPanes* statusPanes_ = nullptr;
    QBasicTimer clockTimer_;
};
