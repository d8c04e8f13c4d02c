#pragma once
// Names and lines of the transmitter's files: received SBD messages
// (SaveSbdFile) and the Iridium activity log (LogSbd). Pure rules only; the
// transmitter thread, the one writer of both, does the file work:
//
//   SaveSbdFile: <documents>/SBD/<sbdFileName(MTMSN)>, the folder made when
//     missing; the file holds exactly the message bytes and one zero byte
//     (sbdFileContent), so a longer file of the same name is truncated,
//     never left with a stale tail.
//   LogSbd (only while the Iridium log is on): <common application
//     data>/Oxar/corvane/sbdl0.log, folders made when missing, opened for
//     appending (never truncated), one sbdLogLine per entry; when the file is
//     then longer than kLogRotateSize, sbdl1.log is removed and the log is
//     renamed to it, so at most one old log remains.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

constexpr std::string_view kSbdFolder = "SBD";                // inside the documents folder
constexpr std::string_view kLogFolder = "Oxar/corvane";       // inside the common application data folder
constexpr std::string_view kLogFileName = "sbdl0.log";        // "%s0.log" with the prefix "sbdl"
constexpr std::int64_t kLogRotateSize = 1000000;

// "%.6d.sbd": the MTMSN with at least six digits, for example 000017.sbd.
std::string sbdFileName(int mtmsn);
// The bytes a received message's file holds: the message and one zero byte.
std::string sbdFileContent(std::string_view message);

// One log entry, CR LF ended:
//   "%d/%d/%d %0.2d:%0.2d:%0.2d.%0.3d  %0.8X%0.8X  %s"
// with day, month, year, hours, minutes, seconds and milliseconds of the UTC
// moment `unixMs` (milliseconds since 1970-01-01 00:00 UTC), the high and low
// 32 bits of the same moment as a file time (100-ns units since 1601-01-01),
// and the text up to its first zero byte.
std::string sbdLogLine(std::int64_t unixMs, std::string_view text);

// True when a log of `size` bytes is moved to its old name.
inline bool logNeedsRotation(std::int64_t size) { return size > kLogRotateSize; }
// The old log's name: 1 in place of the 0 before the extension
// ("sbdl0.log" gives "sbdl1.log"); the name itself when it has no such 0.
std::string oldLogName(std::string_view logName);

}  // namespace corvane
