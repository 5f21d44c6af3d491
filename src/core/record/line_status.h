#pragma once

// What the meter's line is doing, in the words the window's status bar and the
// broker's status topic use; the window and the recorder say it alike.

#include <QString>

enum class LineStatus {
    Lost,     // the adapter hung up; the reason comes with it
    Restored, // reading resumed after a loss
    Silent,   // the line is open but no frame came for a while
    Speaking, // the first frame after a silence: nothing to say
};

// "meter disconnected: REASON", "meter reconnected", "no data from the meter", or
// empty. `reason` counts for Lost only.
QString lineStatusText(LineStatus status, const QString& reason = {});
