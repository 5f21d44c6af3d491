#pragma once

// An ExportHost that answers the save dialog with a fixed path and records what
// the export did to the window, each kind apart and all in one order.

#include "core/export_host.h"

#include <QStringList>

class RecordingExportHost : public ExportHost {
public:
    explicit RecordingExportHost(QString answer = {}) : answer_(std::move(answer)) {}

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override
    {
        filters << filter;
        overwrites << overwrite;
        events << QStringLiteral("dialog");
        return answer_;
    }
    void setStatusText(const QString& text) override
    {
        statusTexts << text;
        events << QStringLiteral("status: ") + text;
    }
    void setPaused(bool paused) override
    {
        pausedCalls << paused;
        events << (paused ? QStringLiteral("paused") : QStringLiteral("resumed"));
    }
    void showMessage(const QString& text, const QString& caption, MessageKind kind) override
    {
        messages << text;
        captions << caption;
        kinds << kind;
        events << QStringLiteral("message");
    }

    QStringList filters;
    QList<Overwrite> overwrites;
    QStringList statusTexts;
    QList<bool> pausedCalls;
    QStringList messages;
    QStringList captions;
    QList<MessageKind> kinds;
    QStringList events;

private:
    QString answer_;
};
