#pragma once
// The shape of a headless server's output lines, and where they go.
//
// On a terminal, a file or a pipe every line is
//   2026-12-13T00:15:42.117Z info: <text>
// (UTC, ISO 8601 with milliseconds, then the level). When standard output is
// the systemd journal's stream (JOURNAL_STREAM names the very file the
// descriptor holds), the journal stamps lines itself: a line is the
// journal's priority prefix and the text, "<6><text>" (sd-daemon's
// "<3>" error, "<4>" warning, "<6>" info, "<7>" debug).
//
// Pure functions over text, called on any thread (the log's writer thread
// formats its own "lines dropped" note).
#include <QByteArray>
#include <QDateTime>

namespace hostfw {

enum class LogLevel { Error, Warning, Info, Debug };

// "error", "warning", "info", "debug".
const char* LevelName(LogLevel level);
// True when JOURNAL_STREAM ("<device>:<inode>") names the file that
// descriptor `fd` is open on.
bool IsJournalStream(int fd);
// One output line with its '\n'; `at` is the moment it stands for (its UTC
// stamp, unused in the journal's form).
QByteArray OutputLine(LogLevel level, const QByteArray& text, bool journal,
                      const QDateTime& at = QDateTime::currentDateTimeUtc());

}  // namespace hostfw
