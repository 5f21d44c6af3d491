#pragma once

// Words what the status bar says: pane 0 the menu's prompts, pane 1 the clock,
// pane 2 the port, pane 3 what the line, the journal and the broker do. It
// follows the session and the publisher itself; texts worded elsewhere (the
// graph's readout, the controller's delivery notes) it shows as they come, and
// the exports write their progress to pane 3 through their window side.

#include "core/meter/line_settings.h"
#include "core/meter/protocol_family.h"
#include "core/ports/meter_choice.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

class MeterSession;
class ReadingPublisher;
class StatusPanes;

class StatusPresenter : public QObject {
    Q_OBJECT

public:
    // `panes` must outlive the presenter.
    explicit StatusPresenter(StatusPanes& panes, QObject* parent = nullptr);

    // The line's and the journal's events, from now on.
    void followSession(const MeterSession& session);
    // The broker's, from now on.
    void followPublisher(const ReadingPublisher& publisher);

    // Pane 0: a menu entry's prompt; "ready" for none.
    void showPrompt(const QString& prompt);
    // Pane 2: the port Start will open, with the line settings of the meter chosen.
    void showPort(const QString& portName, const MeterChoice& meter = MeterChoice{});
    // Pane 3: a text worded elsewhere (the graph's readout, the broker's delivery).
    void showMessage(const QString& text);
    // Pane 3: a meter heard on a port plugged in, which Start records.
    void showMeterFound(const QString& portName, Protocol protocol, const LineSettings& line);
    // The offer gone (its port pulled out, another chosen): its words cleared,
    // unless a newer message replaced them.
    void withdrawMeterFound();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The clock's text brought up to date; its timer fires a second after the
    // last refresh, so only when nothing else woke the window meanwhile.
    void refreshClock();

    static constexpr int ClockIdleMs = 1000;
    StatusPanes& panes_;
    QBasicTimer clock_;
    qint64 shownSecond_ = -1; // the clock's second, since the epoch
    QString meterFound_;      // the offer's words as last shown
};
