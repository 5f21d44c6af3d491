#pragma once

// The main window: menu, status bar with its clock, and the fixed tree of views.
// It creates the meter session and the views and connects them; the views never
// reach each other.

#include "art/picture_table.h"
#include "core/port_settings.h"
#include "link/meter_session.h"

#include <QBasicTimer>
#include <QMainWindow>
#include <QRect>

#include <array>

class FocusRing;
class FrontPanel;
class MessagePresenter;
class MeterPane;
class QAction;
class QScrollArea;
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
    // The four panes F6 moves between: graph, list, dial, front panel.
    std::array<QWidget*, 4> panes() const;
    // Holds the views once the window has been fitted to a small screen; else null.
    QScrollArea* scrollArea() const { return scrollArea_; }
    FocusRing* focusRing() const { return focusRing_; }

    // Where each recording's journal goes; empty: none.
    void setJournalDirectory(const QString& directory);
    // The area of the desktop the window must fit in; by default (a null rect) the
    // available area of the screen it is on.
    void setAvailableArea(const QRect& area);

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
    void buildKeys();
    void connectViews();
    void focusPane(int step);
    QRect availableArea() const;
    void fitAvailableArea();

    const PortSettings& settings_;
    MessagePresenter& messages_;
    // Declared first: outlives every view (the views are deleted in the destructor's body).
    MeterSession session_;
    const PictureTable pictures_; // drawn once, looked up by id
    Actions actions_;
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
