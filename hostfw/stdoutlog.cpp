#include "hostfw/stdoutlog.h"

#include "hostfw/logoutput.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace hostfw {
namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long the writer waits for room before it looks at the end's time again.
constexpr int kRoomPollMs = 50;

// A log whose writer was left stuck at the end (kept, never freed).
StdoutLog* abandonedLog = nullptr;

}  // namespace

StdoutLog::StdoutLog(int fd, std::size_t capacity, bool journal) : fd_(fd), capacity_(capacity), journal_(journal) {
  thread_ = std::thread([this] { run(); });
}

StdoutLog::~StdoutLog() {
  finish(1000);
  if (thread_.joinable()) thread_.join();
}

void StdoutLog::write(QByteArray line) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || failed_) return;
    const auto size = static_cast<std::size_t>(line.size());
    if (overflowing_ || queuedBytes_ + size > capacity_) {
      overflowing_ = true;
      ++dropped_;
      ++droppedTotal_;
      return;
    }
    queuedBytes_ += size;
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

std::size_t StdoutLog::droppedTotal() const {
  std::lock_guard lock(mutex_);
  return droppedTotal_;
}

bool StdoutLog::finish(int ms) {
  std::unique_lock lock(mutex_);
  if (!stopping_) {
    deadlineMs_ = steadyMs() + ms;
    stopping_ = true;
  }
  wake_.notify_one();
  // The writer gives up at the deadline between two pieces; a little more
  // time lets it notice.
  drained_.wait_for(lock, std::chrono::milliseconds(ms + 2 * kRoomPollMs), [this] { return stopped_; });
  return complete_;
}

void StdoutLog::finishAndRelease(StdoutLog* log, int ms) {
  if (!log) return;
  if (log->finish(ms)) {
    delete log;
    return;
  }
  std::unique_lock lock(log->mutex_);
  if (log->stopped_) {
    lock.unlock();
    delete log;
    return;
  }
  // Stuck in a write the descriptor does not take: the process is ending,
  // so the writer and its object are left to it.
  lock.unlock();
  log->thread_.detach();
  abandonedLog = log;
}

bool StdoutLog::timeUp() const { return stopping_ && steadyMs() >= deadlineMs_; }

bool StdoutLog::writeAll(const QByteArray& bytes) {
  const char* p = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    pollfd room{fd_, POLLOUT, 0};
    const int ready = ::poll(&room, 1, kRoomPollMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      if (timeUp()) return false;
      continue;
    }
    // A pipe that shows room takes PIPE_BUF bytes without blocking.
    const ssize_t n = ::write(fd_, p, std::min<std::size_t>(left, PIPE_BUF));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void StdoutLog::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (dropped_ > 0) {
        // Caught up after an overflow: say where lines are missing.
        queue_.push_back(OutputLine(LogLevel::Warning,
                                    "... " + QByteArray::number(static_cast<qulonglong>(dropped_)) +
                                        " log lines dropped (output stalled)",
                                    journal_));
        queuedBytes_ += static_cast<std::size_t>(queue_.back().size());
        dropped_ = 0;
        overflowing_ = false;
      } else if (stopping_) {
        complete_ = true;
        break;
      } else {
        wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        continue;
      }
    }
    // Take what is queued; its bytes count until they are written.
    QByteArray batch;
    std::size_t bytes = 0;
    for (const QByteArray& line : queue_) bytes += static_cast<std::size_t>(line.size());
    batch.reserve(static_cast<qsizetype>(bytes));
    std::deque<QByteArray> taken;
    taken.swap(queue_);
    lock.unlock();
    for (const QByteArray& line : taken) batch += line;
    taken.clear();
    const bool written = writeAll(batch);
    lock.lock();
    queuedBytes_ -= bytes;
    if (!written) {
      // The descriptor fails, or the end's time is up: nothing more is written.
      failed_ = !timeUp();
      queue_.clear();
      queuedBytes_ = 0;
      break;
    }
  }
  stopped_ = true;
  lock.unlock();
  drained_.notify_all();
}

}  // namespace hostfw
