#pragma once
// The log box's text: a line is added with CR LF, and the box never holds
// more than 30000 characters. When a line would pass that, the oldest text
// is cut down to about 22500 characters, always at the start of a line; a
// line too long to show at all is replaced by "Line too long for display".
//
// A pure function, called by the view on the user-interface thread.
#include <QString>

namespace nembi {

constexpr qsizetype kLogLimit = 30000;
constexpr qsizetype kLogKeep = 22500;

// Adds `text` (nothing when empty) to `log`.
void appendLogLine(QString* log, const QString& text);

}  // namespace nembi
