#pragma once

// The window's side of an export, recorded: the file dialog answers as told, and
// what the export did lands in lists, each kind apart, and in one timeline of
// events. The timeline may be shared (a recording workbook server writes to it
// too) so that both sides show in one order.

#include "core/export/export_host.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class RecordingExportHost : public ExportHost {
public:
    // The dialog answers with `chosen`; empty: the user cancels.
    explicit RecordingExportHost(QString chosen = {})
        : chosenFile(std::move(chosen)), events(ownEvents_)
    {
    }
    explicit RecordingExportHost(QStringList& timeline) : events(timeline) {}
    RecordingExportHost(const RecordingExportHost&) = delete;
    RecordingExportHost& operator=(const RecordingExportHost&) = delete;

    QString chosenFile;             // what the dialog returns; empty: cancelled
    std::function<void()> onChoose; // runs while the dialog is open
    bool paused = false;

    QStringList filters;
    QList<Overwrite> overwrites;
    QStringList statusTexts;
    QList<bool> pausedCalls;
    QStringList messages;
    QStringList captions;
    QList<MessageKind> kinds;
    // "dialog FILTER ask|dont-ask", "status TEXT", "paused 1|0", "message [CAPTION] TEXT"
    QStringList& events;

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override
    {
        filters << filter;
        overwrites << overwrite;
        events << QStringLiteral("dialog %1 %2")
                      .arg(filter, overwrite == Overwrite::Ask ? "ask" : "dont-ask");
        if (onChoose)
            onChoose();
        return chosenFile;
    }
    void setStatusText(const QString& text) override
    {
        statusTexts << text;
        events << "status " + text;
    }
    void setPaused(bool on) override
    {
        paused = on;
        pausedCalls << on;
        events << QStringLiteral("paused %1").arg(int(on));
    }
    void showMessage(const QString& text, const QString& caption, MessageKind kind) override
    {
        messages << text;
        captions << caption;
        kinds << kind;
        events << QStringLiteral("message [%1] %2").arg(caption, text);
    }

    QStringList eventsStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& event : events) {
            if (event.startsWith(prefix))
                found << event;
        }
        return found;
    }

private:
    QStringList ownEvents_;
};
