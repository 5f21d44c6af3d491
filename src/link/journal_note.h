#pragma once

// An event line ("# <time> <text>") at the end of a journal file written
// earlier, such as what the broker never got of a recording that has ended.

#include <QString>

// One write(2) in append mode; false when the file is gone or cannot take it.
bool appendJournalNote(const QString& path, const QString& text);
