#pragma once
// hostfw::StdoutLog: the headless server's activity log on standard output,
// written without ever holding up the server.
//
// The user-interface thread hands each finished line (time stamp and line
// end included) to `write`, which only queues it and returns at once. One
// writer thread of this object drains the queue to the descriptor. When
// whoever reads the output stops reading (a pipe nobody drains, a terminal
// held with Ctrl-S) the writer waits and the queue fills; once it holds
// `capacity` bytes, further lines are dropped and counted until the writer
// has emptied the queue again, and then the writer itself puts the warning
// "... <n> log lines dropped (output stalled)" where the gap is, in the
// shape of every other line (logoutput.h).
//
// `finish` (at the program's end) gives the writer a bounded time to write
// what is queued; a reader that is alive gets every line. A writer still
// stuck when that time is up is left behind with its object (the process is
// ending), so the end never waits on the reader either.
//
// `write` may be called from any thread; the user-interface thread is the
// only caller in the framework.
#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace hostfw {

class StdoutLog {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 20;  // queued bytes

  // Starts the writer on descriptor `fd` (not taken over: not closed);
  // `journal`: lines have the journal's form (logoutput.h).
  explicit StdoutLog(int fd = 1, std::size_t capacity = kDefaultCapacity, bool journal = false);
  // Finishes with a short wait when `finish` was not called.
  ~StdoutLog();
  StdoutLog(const StdoutLog&) = delete;
  StdoutLog& operator=(const StdoutLog&) = delete;

  bool journal() const { return journal_; }

  // Queues one whole output line (with its '\n'); drops it when the queue is
  // full or still draining after an overflow.
  void write(QByteArray line);
  // Waits at most `ms` for the queue to be written, then stops the writer.
  // True when everything queued was written.
  bool finish(int ms);
  // Lines dropped so far, in all.
  std::size_t droppedTotal() const;

  // Gives `log` a bounded `finish`; a writer that is still stuck then is
  // left running and its object is kept, never freed under it.
  static void finishAndRelease(StdoutLog* log, int ms);

 private:
  void run();
  // Writes in pieces the descriptor can take without blocking, polling for
  // room; false when it fails or when the end's time is up.
  bool writeAll(const QByteArray& bytes);
  bool timeUp() const;

  const int fd_;
  const std::size_t capacity_;
  const bool journal_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the writer: lines queued, or stop
  std::condition_variable drained_;  // `finish`: the queue is written
  std::deque<QByteArray> queue_;
  std::size_t queuedBytes_ = 0;
  bool overflowing_ = false;  // dropping until the writer has caught up
  std::size_t dropped_ = 0;   // in the current stretch
  std::size_t droppedTotal_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> deadlineMs_{0};  // steady clock, once stopping
  bool stopped_ = false;      // the writer has returned
  bool failed_ = false;       // the descriptor no longer takes output
  bool complete_ = false;     // the writer stopped with everything written
  std::thread thread_;
};

}  // namespace hostfw
