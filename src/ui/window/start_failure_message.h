#pragma once

// The message box that says why Start did not start: its text and caption, in
// the window's words (which name its menus).

#include "link/start_failure.h"

#include <QString>

struct StartFailureMessage {
    QString text;
    QString caption;
};

StartFailureMessage startFailureMessage(const StartFailure& failure);
