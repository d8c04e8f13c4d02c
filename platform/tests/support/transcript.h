#pragma once
// Reading a `devsim --transcript` file: its lines in one direction ("tx":
// what the simulated device sent, "rx": what it received), with the time of
// day each was written and its bytes unescaped.
//
// Used by the tests that check the bytes on a simulated device's line, and
// by the replays (replay.h), on their main thread.
#include <QByteArray>
#include <QString>
#include <vector>

namespace oxartest {

struct TranscriptLine {
  long long ms = 0;  // milliseconds of the UTC day ("HH:mm:ss.zzz")
  QByteArray bytes;
};
// The lines of one direction, in order; none when the file cannot be read.
std::vector<TranscriptLine> transcriptLines(const QString& path, const char* direction);
// Their bytes joined.
QByteArray transcriptBytes(const QString& path, const char* direction);

struct TranscriptEntry {
  long long ms = 0;
  bool received = false;  // "rx": the device received it; else "tx": it sent it
  QByteArray bytes;
};
// Both directions in the order written (remarks and other lines left out).
std::vector<TranscriptEntry> transcriptEntries(const QString& path);
// The transcript's escapes of bytes, as the simulator writes them.
QByteArray escapeTranscriptBytes(const QByteArray& bytes);

}  // namespace oxartest
