#pragma once

// Where HELP finds the user manual, and what it says when it cannot show it.
// The manual is an HTML page made from the README when the program is built:
// next to the program in the build tree, under the documentation directory
// once installed.

#include <QString>
#include <QStringList>

inline constexpr const char* ManualFileName = "orvex-manual.html";

// The places to look, best first: the installed documentation directory (given
// relative to the program's directory, "../share/doc/orvex"), then the program's
// own directory.
QStringList manualCandidates(const QString& programDir, const QString& installedDirFromProgram);

// The message when no manual is found: where it belongs.
QString manualMissingText(const QString& expectedPath);

// The message when the desktop has nothing to show it with: where it is.
QString manualNotOpenedText(const QString& path);

inline const QString ManualCaption = QStringLiteral("HelpTopic");
