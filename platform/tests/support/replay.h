#pragma once
// Replays: a recorded device exchange (a `devsim --transcript` file) played
// back to the code that once talked to the simulator, and the expected
// output kept beside it.
//
// ScriptedExchange stands where the device was. Every byte the code writes
// is compared with the recording's "rx" bytes, in order, however the writes
// are cut; the device's "tx" writes become readable one by one, each once
// every byte the device had received before it has been written, so the
// exchange plays back in the recorded order with no time involved. A read
// gives at most one recorded write of the device (a part of it when the
// reader asks for less). The first differing byte stops the playback and is
// reported.
//
// expectedLines() compares what a replay produced with its `.expected`
// file; with OXAR_REGENERATE_REPLAYS set (to anything) it writes the file
// instead, so that a deliberate change shows up as a diff to review.
//
// Used by the replay tests of the device folders, on their test thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/tests/support/transcript.h"

namespace oxartest {

class ScriptedExchange {
 public:
  // The exchange of `path`; loaded() is false when it holds nothing.
  explicit ScriptedExchange(const QString& path);
  bool loaded() const { return !entries_.empty(); }

  // What the code writes to the device. False (and nothing more is played)
  // from the first byte that differs from the recording.
  bool write(const char* bytes, std::size_t count);
  // Up to `max` bytes of the device's next write, once it is due; 0 when
  // none is.
  std::size_t read(char* buffer, std::size_t max);
  // True when the next write of the device is due (read() would give bytes).
  bool readable() const;

  bool diverged() const { return !divergence_.isEmpty(); }
  // Where and how the code's writes left the recording.
  QString divergence() const { return divergence_; }
  // Every recorded byte written, and every recorded write of the device
  // read that came before the last of them. What the device said after the
  // code's last write (a closing "OK" nobody waits for) may stay unread:
  // unreadTail() gives it.
  bool finished() const;
  QByteArray unreadTail() const;
  // What is left of the recording, for a failure message.
  QString remaining() const;

 private:
  struct Sent {
    QByteArray bytes;
    qsizetype after = 0;  // received bytes before it
  };
  QByteArray received_;  // every "rx" byte, in order
  std::vector<Sent> sent_;
  std::vector<TranscriptEntry> entries_;
  qsizetype written_ = 0;  // bytes of received_ the code wrote
  std::size_t next_ = 0;   // next of sent_
  qsizetype offset_ = 0;   // bytes of sent_[next_] already read
  QString divergence_;
};

// For recording a replay: writes the transcript `from` to `to`, from the
// first byte the suite wrote that begins `first` on (what came before, such
// as a port search below the code replayed, is left out). False, with the
// reason, when no such byte is there or `to` cannot be written.
bool keepTranscriptFrom(const QString& from, const QByteArray& first, const QString& to, QString* why);

// Compares `actual` with the lines of `expectedPath` (true when equal; *why
// says the first difference). With OXAR_REGENERATE_REPLAYS set, writes
// `actual` there instead and returns true.
bool expectedLines(const QString& expectedPath, const QStringList& actual, QString* why);

// A line of the expected files for bytes: printable ASCII as it is, the
// rest escaped as in a transcript.
QString printable(const QByteArray& bytes);
inline QString printable(const std::string& bytes) {
  return printable(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace oxartest
