#pragma once
// The device worker: a thread with its own message queue that holds the
// entry library ("Grellin.dll" or "Grellan.dll") and reads the recorder's
// lines during a drop.
//
// Commands (posted messages):
//   1035 wParam 5  close the recorder port      1035 wParam 6  open it
//   1036           start reading drop lines (read timer, 200 ms then 100 ms)
//
// Every call into the entry library, from this thread or the host's, is made
// under the device mutex "Access to usb", and so is every access to the
// received line lists.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/dynlib.h"
#include "platform/workerthread.h"

namespace plat {
class NamedMutex;
}

namespace ostrel {

class CXBTusb;

class CXBTusbdac : public plat::WorkerThread {
 public:
  static constexpr unsigned kCommand = plat::kUserMessage + 11;       // 1035
  static constexpr unsigned kStartReading = plat::kUserMessage + 12;  // 1036
  static constexpr qintptr kClosePort = 5;
  static constexpr qintptr kOpenPort = 6;
  static constexpr std::size_t kMaxLine = 1022;

  explicit CXBTusbdac(const CXBTusb* owner);
  ~CXBTusbdac() override;

  void setRecorder(CXBTusb* recorder) { recorder_.store(recorder); }

  // Makes `name` the current entry library: 1 loaded, 0 refused or failed.
  int LoadDll(const char* name);

  // Calls into the current entry library (the caller holds the device
  // mutex). A missing library or function costs one reload, then -1.
  int IsPelio();
  int OpenPelio();
  int ClosePelio();
  int ReadFromXBT(char* buffer, int* length);
  int WriteToXBT(const char* text, int* length);
  int IPSetFind(char* address);
  int IPGetCurrent(char* out);

  // Drop lines, taken by the host's drop timer.
  //   Data     a sample: a raw value, or a line without a letter in it (a
  //            garbled sample, converted at the range's limit so numbering
  //            and depth stay right)
  //   Stopped  the end line ("p5 stopped" or "end")
  //   Status   any other text of the recorder ("p5 start", "p5 pass",
  //            "abort", "device present", ...) and empty lines: no sample
  enum class Take { Data, Stopped, Status, Empty, Busy };
  struct DropLine {
    std::string line, time;
    int count = 0;  // data lines taken so far, this one included
  };
  Take takeDropLine(DropLine* out);
  // What a drop line is (leading "?" prompts and blanks removed into *line).
  static Take classifyDropLine(std::string_view raw, std::string* line = nullptr);
  // Posts 1036; reading() is true from here until the worker's reading ends.
  void startReading();
  bool reading() const { return reading_.load(); }
  // Ends the reading before the host writes to the recorder again: no read
  // of the drop's reader starts after this returns, and reading() turns
  // false once the tick in progress has split what it read.
  void stopReading() { stopRequested_.store(true); }
  // Why the last drop's reading ended.
  enum class End { None, AllIn, EndLine, TimeLimit, LinkLost, Stopped };
  End readingEnd() const { return static_cast<End>(end_.load()); }
  int dataLinesTaken() const { return dataLineCount_.load(); }
  // How long a drop of `samples` lines may take from its first line, in
  // suite milliseconds: the samples at 10 a second, a quarter of that
  // again, and 10 s.
  static std::uint64_t timeLimitMs(int samples);
  // The file name of the current entry library.
  std::string libraryName();

  // Splits whole lines off a receive buffer (the bytes before each LF, less
  // a CR before it, cut to 1022 characters). Exposed for tests.
  static void splitLines(std::string& buffer, std::deque<std::string>& lines);

 protected:
  bool initInstance() override;
  void onMessage(unsigned msg, qintptr wParam, qintptr lParam) override;
  void onTimer(unsigned id) override;

 private:
  enum class TickResult { Continue, Busy, Finished, TimedOut, ReadFailed, Stopped };
  using Entry = void*;
  Entry entry(const char* function);
  void reload();
  plat::NamedMutex* mutex() const;
  TickResult readTick();
  void splitWaitingLines();

  const CXBTusb* owner_;  // where the device mutex is found
  std::atomic<CXBTusb*> recorder_{nullptr};
  // The current entry library. Loading happens on the host's thread during
  // a detection and reloading on whichever thread calls, so the two fields
  // have a lock of their own.
  std::mutex moduleLock_;
  std::string moduleName_;
  plat::LibHandle module_ = nullptr;

  // Drop reading. The receive buffer is the worker's own; the line lists
  // are shared with the host's thread under the device mutex.
  std::string receive_;
  int linesWaiting_ = 0;
  std::deque<std::string> lines_, times_;
  std::atomic<int> dataLineCount_{0};
  std::uint64_t startMs_ = 0;
  bool sawEndLine_ = false;
  std::atomic<bool> reading_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<int> end_{0};
};

}  // namespace ostrel
