#pragma once

// An ExportHost that answers the save dialog with a fixed path and records what
// the export did to the window, in order.

#include "core/export_host.h"

#include <QStringList>

class RecordingExportHost : public ExportHost {
public:
    explicit RecordingExportHost(QString answer = {}) : answer_(std::move(answer)) {}

    QString chooseSaveFile(const QString& filter, Overwrite overwrite) override
    {
        filters << filter;
        overwrites << overwrite;
        return answer_;
    }
    void setStatusText(const QString& text) override { statusTexts << text; }
    void setPaused(bool paused) override { pausedCalls << paused; }
    void showMessage(const QString& text, const QString& caption) override
    {
        messages << text;
        captions << caption;
    }

    bool pausedNow() const { return !pausedCalls.isEmpty() && pausedCalls.last(); }

    QStringList filters;
    QList<Overwrite> overwrites;
    QStringList statusTexts;
    QList<bool> pausedCalls;
    QStringList messages;
    QStringList captions;

private:
    QString answer_;
};
