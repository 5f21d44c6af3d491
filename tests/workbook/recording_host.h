#pragma once

// The window's side of an export, recorded: the file dialog answers as told, and
// every status text, pause change and message lands in a timeline, which the
// recording server may share so that both sides show in one order.

#include "core/export_host.h"
#include "core/reading_row.h"
#include "workbook/row_source.h"

#include <QStringList>

#include <functional>
#include <vector>

class RecordingHost : public ExportHost {
public:
    explicit RecordingHost(QStringList& timeline) : events(timeline) {}

    QString chosenFile;             // what the dialog returns; empty: cancelled
    std::function<void()> onChoose; // runs while the dialog is open
    QStringList& events;
    bool paused = false;

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override
    {
        events << QStringLiteral("dialog %1 %2")
                      .arg(filter, overwrite == Overwrite::Ask ? "ask" : "dont-ask");
        if (onChoose)
            onChoose();
        return chosenFile;
    }
    void setStatusText(const QString& text) override { events << "status " + text; }
    void setPaused(bool on) override
    {
        paused = on;
        events << QStringLiteral("paused %1").arg(int(on));
    }
    void showMessage(const QString& text, const QString& caption, MessageKind) override
    {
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
};

// A list of rows held as texts, served the way the readings list serves them.
struct ListedRows {
    std::vector<RowTexts> rows;

    RowSource source() const
    {
        return {[this] { return std::uint64_t(rows.size()); },
                [this](std::uint64_t row) { return rows.at(row); },
                {}};
    }
};
