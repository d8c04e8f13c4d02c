#pragma once
// Trimming of the activity log.
//
// The log holds at most 200000 characters, lines ending in CR LF. When a new
// line would take it over that, the oldest text is cut so that about 150000
// characters remain after the new line, and the cut ends at a line boundary.
#include <QString>
#include <QStringView>

namespace hostfw {

constexpr qsizetype kLogLimit = 200000;
constexpr qsizetype kLogKeep = 150000;

// How many characters to cut from the front of `log` so that `incoming`
// more characters fit within the limit. The cut first takes
// incoming + size - 150000 characters, then the rest of the line it ended
// in, with its CR LF (all of the text when no CR LF follows); repeated while
// the text would still be too long. 0 when the text fits as it is.
qsizetype LogCutLength(QStringView log, qsizetype incoming);

// The line as the log takes it: the text with CR LF appended, or
// "Line too long for display" with CR LF when that is over the limit.
QString LogLine(const QString& text);

// Appends one line to `log` the way the activity log does. Gives the number
// of characters cut from the front.
qsizetype AppendLogLine(QString& log, const QString& text);

}  // namespace hostfw
