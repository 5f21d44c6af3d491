/*
 * Fills the status panes from the signals of the session and the publisher, from a one-second
 * timer and from direct calls. The message pane is shared: showMessage() overwrites it, so the
 * latest text wins and nothing is queued. Where a text has to be taken back, the pane is first
 * compared with the words written earlier, and anything else in it stays. Each follow method is
 * meant for one call per source, since a second call would connect its signals twice.
 */
#include "ui/window/status_presenter.h"

#include "core/record/line_status.h"
#include "core/record/local_time.h"
#include "core/shell/app_rules.h"
#include "link/meter_session.h"
#include "net/reading_publisher.h"
#include "ui/window/status_panes.h"

#include <QDateTime>
#include <QTimerEvent>

StatusPresenter::StatusPresenter(StatusPanes& panes, QObject* parent)
    : QObject(parent), panes_(panes)
{
    // An empty prompt shows as "ready". The clock pane gets no text here: it fills at the first
    // refresh, at the latest when the timer started below fires.
    showPrompt(QString());
    clock_.start(ClockIdleMs, this);
}

void StatusPresenter::refreshClock()
{
    // The local time (a time-zone look-up, under the C library's lock that the
    // frame reader takes to stamp each frame) is read only once the second turned.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Several frames within one second pass here without a new text; the initial -1 matches no
    // current second, so the first refresh always writes.
    if (second != shownSecond_) {
        shownSecond_ = second;
        panes_.setPaneText(StatusPanes::ClockPane, formatClock(LocalTime::now()));
    }
    // Starting a running timer begins its full interval again: after refreshes at 0, 400 and 800
    // ms it would fire at 1800 ms, not at 1000.
    clock_.start(ClockIdleMs, this);
}

// The presenter is the context of these connections, so they end with it or with the session,
// whichever goes first; that is why the lambdas may hold the session by reference.
void StatusPresenter::followSession(const MeterSession& session)
{
    // While the meter speaks the clock turns over with its frames, painted with
    // them: its own timer then never fires, and the window wakes once less a second.
    connect(&session, &MeterSession::meterFrameAccepted, this, &StatusPresenter::refreshClock);
    connect(&session, &MeterSession::sampleRecorded, this, &StatusPresenter::refreshClock);
    connect(&session, &MeterSession::lineLost, this, [this](const QString& reason) {
        showMessage(lineStatusText(LineStatus::Lost, reason));
    });
    connect(&session, &MeterSession::lineRestored, this,
            [this] { showMessage(lineStatusText(LineStatus::Restored)); });
    connect(&session, &MeterSession::silenceChanged, this, [this](bool silent) {
        // The end of a silence clears only its own words, not a newer message.
        const QString silence = lineStatusText(LineStatus::Silent);
        // If "broker connected" replaced the silence text meanwhile, the comparison fails and that
        // message stays.
        if (silent)
            showMessage(silence);
        else if (panes_.paneText(StatusPanes::MessagePane) == silence)
            showMessage(lineStatusText(LineStatus::Speaking));
    });
    // A port whose line is set elsewhere says so once, as the recording begins.
    connect(&session, &MeterSession::started, this, [this, &session] {
        if (const QString note = session.lineNote(); !note.isEmpty())
            showMessage(note);
    });
    // The line's note shares the pane with this text and would be lost under it, so it is repeated
    // in brackets after the path.
    connect(&session, &MeterSession::journalStarted, this, [this, &session](const QString& path) {
        const QString note = session.lineNote();
        showMessage(QStringLiteral("recording to ") + path +
                    (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QLatin1Char(')')));
    });
    connect(&session, &MeterSession::journalContinued, this,
            [this](const QString& path, const QString& why) {
                // Both values go in with one arg() call: with chained calls a path that contains
                // "%1" would swallow the reason.
                showMessage(QStringLiteral("recording to %1 (a new file: %2)").arg(path, why));
            });
    connect(&session, &MeterSession::journalFailed, this, [this](const QString& reason) {
        showMessage(QStringLiteral("journal not written (recording goes on in memory): ") + reason);
    });
}

void StatusPresenter::followPublisher(const ReadingPublisher& publisher)
{
    connect(&publisher, &ReadingPublisher::connected, this,
            [this] { showMessage(QStringLiteral("broker connected")); });
    connect(&publisher, &ReadingPublisher::unreachable, this, [this](const QString& reason) {
        showMessage(QStringLiteral("broker unreachable: ") + reason);
    });
    connect(&publisher, &ReadingPublisher::refused, this, [this](const QString& reason) {
        showMessage(QStringLiteral("broker refused: ") + reason);
    });
    connect(&publisher, &ReadingPublisher::readingsDropped, this, [this](quint64 total) {
        showMessage(QStringLiteral("%1 readings not published").arg(total));
    });
    connect(&publisher, &ReadingPublisher::publishRefused, this,
            [this](const QString& topic, const QString& reason) {
                showMessage(QStringLiteral("broker refused readings on %1: %2").arg(topic, reason));
            });
    // The publisher's notes need no wording here and go straight to the pane.
    connect(&publisher, &ReadingPublisher::note, this, &StatusPresenter::showMessage);
}

void StatusPresenter::showPrompt(const QString& prompt)
{
    panes_.setPaneText(StatusPanes::PromptPane,
                       prompt.isEmpty() ? QStringLiteral("ready") : prompt);
}

void StatusPresenter::showPort(const QString& portName, const MeterChoice& meter)
{
    panes_.setPaneText(StatusPanes::PortPane, portPaneText(portName, meter));
}

void StatusPresenter::showMessage(const QString& text)
{
    panes_.setPaneText(StatusPanes::MessagePane, text);
}

void StatusPresenter::showMeterFound(const QString& portName, Protocol protocol,
                                     const LineSettings& line)
{
    // Kept word for word, because withdrawMeterFound() recognises the offer in the pane by its
    // text alone.
    meterFound_ = QStringLiteral("meter found on %1: %2, %3: Start records it")
                      .arg(portName, protocolName(protocol), lineShapeText(line));
    showMessage(meterFound_);
}

void StatusPresenter::withdrawMeterFound()
{
    if (!meterFound_.isEmpty() && panes_.paneText(StatusPanes::MessagePane) == meterFound_)
        showMessage(QString());
    // Forgotten even when a newer message hid the offer, so a later withdrawal finds nothing to
    // clear.
    meterFound_.clear();
}

void StatusPresenter::timerEvent(QTimerEvent* event)
{
    // Only the clock's own timer refreshes it; the event goes on to the base class either way.
    if (event->timerId() == clock_.timerId())
        refreshClock();
    QObject::timerEvent(event);
}
