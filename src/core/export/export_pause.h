#pragma once

// The recording held still while an export copies it: paused from construction
// until release() or the end of the scope, however the export ends.

#include "core/export/export_host.h"

class ExportPause {
public:
    explicit ExportPause(ExportHost& host) : host_(host) { host_.setPaused(true); }
    ~ExportPause() { release(); }
    ExportPause(const ExportPause&) = delete;
    ExportPause& operator=(const ExportPause&) = delete;

    // Recording resumes now (before a message waits for the user), once only.
    void release()
    {
        if (held_)
            host_.setPaused(false);
        held_ = false;
    }

private:
    ExportHost& host_;
    bool held_ = true;
};
