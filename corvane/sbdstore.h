#pragma once
// The transmitter's files: received SBD messages (SaveSbdFile) and the
// Iridium activity log (LogSbd). The names, contents and lines come from
// core/sbdfiles.h; this unit does the file work.
//
// Threads: the transmitter thread is the one writer of both (its sessions);
// the log switch may be changed from the host's main thread.
#include <atomic>
#include <string>
#include <string_view>

// Writes <documents>/SBD/<MTMSN as %.6d>.sbd, the folder made when missing:
// exactly the message bytes and one zero byte (a longer file of the same
// name is truncated). False when the file could not be written.
bool SaveSbdFile(std::string_view message, int mtmsn);

// The Iridium activity log, <common application data>/Oxar/corvane/sbdl0.log.
class SbdLog {
 public:
  // Off by default; the document's m_bIridiumLog switches it.
  void SetEnabled(bool on) { m_bEnabled.store(on); }
  bool Enabled() const { return m_bEnabled.load(); }
  // Appends one line (nothing while off); a log then over 1 000 000 bytes
  // becomes sbdl1.log (an older one removed), so at most one old log remains.
  void LogSbd(std::string_view text);

 private:
  std::atomic<bool> m_bEnabled{false};
};
