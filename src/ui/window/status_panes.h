#pragma once

// The main window's status bar with its four panes: 0 prompts ("ready"),
// 1 the clock, 2 the port settings, 3 messages and readouts.

#include <QStatusBar>

#include <array>

class QLabel;

class StatusPanes : public QStatusBar {
    Q_OBJECT

public:
    enum Pane { PromptPane = 0, ClockPane = 1, PortPane = 2, MessagePane = 3 };
    static constexpr std::array<int, 4> paneWidths = {50, 160, 125, 200};

    explicit StatusPanes(QWidget* parent = nullptr);

    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;

private:
    std::array<QLabel*, 4> panes_{};
};
