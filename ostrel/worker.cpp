#include "ostrel/worker.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "grellin/grellin.h"
#include "ostrel/deviceaccess.h"
#include "ostrel/replies.h"
#include "platform/namedmutex.h"
#include "platform/timing.h"

namespace ostrel {
namespace {

constexpr unsigned kReadTimer = 1;

// Reception time of a drop line: UTC "%u:%02u:%02u.%03u".
std::string utcTimeText() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  gmtime_r(&ts.tv_sec, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u.%03u", static_cast<unsigned>(parts.tm_hour),
                static_cast<unsigned>(parts.tm_min), static_cast<unsigned>(parts.tm_sec),
                static_cast<unsigned>(ts.tv_nsec / 1000000));
  return text;
}

// Holds the device mutex for a scope when the wait gives it.
class Held {
 public:
  Held(plat::NamedMutex* m, int waitMs) : m_(m), owned_(CXBTusb::takeDevice(m, waitMs)) {}
  ~Held() {
    if (owned_) CXBTusb::giveDevice(m_);
  }
  explicit operator bool() const { return owned_; }

 private:
  plat::NamedMutex* m_;
  bool owned_;
};

}  // namespace

CXBTusbdac::CXBTusbdac(const CXBTusb* owner) : owner_(owner) {}

CXBTusbdac::~CXBTusbdac() { stop(); }

plat::NamedMutex* CXBTusbdac::mutex() const { return owner_->mutex(); }

bool CXBTusbdac::initInstance() {
  LoadDll("Grellan.dll");
  LoadDll("Grellin.dll");
  plat::waitMs(500);
  if (plat::NamedMutex* m = mutex()) {
    Held held(m, plat::NamedMutex::kInfinite);
    if (held) ClosePelio();
  } else {
    ClosePelio();  // nobody else can reach the library without the mutex
  }
  return true;
}

int CXBTusbdac::LoadDll(const char* name) {
  if (!name || std::strlen(name) > 500) return 0;
  std::lock_guard lock(moduleLock_);
  moduleName_ = name;
  module_ = plat::findLoadedLibrary(name);
  if (!module_) module_ = plat::loadLibrary(name);
  return module_ ? 1 : 0;
}

void CXBTusbdac::reload() {
  // Called with moduleLock_ held.
  if (module_) {
    if (auto close = reinterpret_cast<EntryClosePelio>(plat::getProcAddress(module_, "ClosePelio"))) close();
    plat::unloadLibraryCompletely(module_);
    module_ = nullptr;
  }
  module_ = plat::findLoadedLibrary(moduleName_.c_str());
  if (!module_) module_ = plat::loadLibrary(moduleName_.c_str());
}

CXBTusbdac::Entry CXBTusbdac::entry(const char* function) {
  std::lock_guard lock(moduleLock_);
  if (!module_) reload();
  if (!module_) return nullptr;
  void* f = plat::getProcAddress(module_, function);
  if (!f) {
    reload();
    if (module_) f = plat::getProcAddress(module_, function);
  }
  return f;
}

int CXBTusbdac::IsPelio() {
  auto f = reinterpret_cast<EntryIsPelio>(entry("IsPelio"));
  return f ? f() : -1;
}

int CXBTusbdac::OpenPelio() {
  auto f = reinterpret_cast<EntryOpenPelio>(entry("OpenPelio"));
  return f ? f() : -1;
}

int CXBTusbdac::ClosePelio() {
  auto f = reinterpret_cast<EntryClosePelio>(entry("ClosePelio"));
  return f ? f() : -1;
}

int CXBTusbdac::ReadFromXBT(char* buffer, int* length) {
  auto f = reinterpret_cast<EntryReadFromXBT>(entry("ReadFromXBT"));
  if (!f) {
    *length = 0;
    buffer[0] = '\0';
    return -1;
  }
  return f(buffer, length);
}

int CXBTusbdac::WriteToXBT(const char* text, int* length) {
  auto f = reinterpret_cast<EntryWriteToXBT>(entry("WriteToXBT"));
  return f ? f(text, length) : -1;
}

int CXBTusbdac::IPSetFind(char* address) {
  auto f = reinterpret_cast<EntryIPSetFind>(entry("IPSetFind"));
  return f ? f(address) : -1;
}

int CXBTusbdac::IPGetCurrent(char* out) {
  auto f = reinterpret_cast<EntryIPGetCurrent>(entry("IPGetCurrent"));
  return f ? f(out) : -1;
}

std::string CXBTusbdac::libraryName() {
  std::lock_guard lock(moduleLock_);
  return moduleName_;
}

void CXBTusbdac::onMessage(unsigned msg, qintptr wParam, qintptr) {
  if (msg == kCommand) {
    target()->killTimer(kReadTimer);
    if (reading_.load()) end_.store(static_cast<int>(End::Stopped));
    reading_.store(false);
    Held held(mutex(), plat::NamedMutex::kInfinite);
    if (!held) return;
    if (wParam == kClosePort) ClosePelio();
    if (wParam == kOpenPort) OpenPelio();
  } else if (msg == kStartReading) {
    {
      Held held(mutex(), plat::NamedMutex::kInfinite);
      lines_.clear();
      times_.clear();
    }
    receive_.clear();
    linesWaiting_ = 0;
    sawEndLine_ = false;
    dataLineCount_.store(0);
    if (stopRequested_.load()) {
      // Stopped before it began.
      end_.store(static_cast<int>(End::Stopped));
      reading_.store(false);
      return;
    }
    reading_.store(true);
    target()->setTimer(kReadTimer, 200);
  }
}

void CXBTusbdac::startReading() {
  stopRequested_.store(false);
  end_.store(static_cast<int>(End::None));
  reading_.store(true);
  postMessage(kStartReading);
}

std::uint64_t CXBTusbdac::timeLimitMs(int samples) {
  const std::uint64_t expected = static_cast<std::uint64_t>(std::max(samples, 0)) * 100;
  return expected + expected / 4 + 10000;
}

void CXBTusbdac::onTimer(unsigned id) {
  if (id != kReadTimer) return;
  target()->killTimer(kReadTimer);
  const TickResult result = readTick();
  if (result == TickResult::Continue || result == TickResult::Busy) {
    target()->setTimer(kReadTimer, 100);
    return;
  }
  End end = End::AllIn;
  if (result == TickResult::Finished && sawEndLine_) end = End::EndLine;
  if (result == TickResult::TimedOut) end = End::TimeLimit;
  if (result == TickResult::ReadFailed) end = End::LinkLost;
  if (result == TickResult::Stopped) end = End::Stopped;
  end_.store(static_cast<int>(end));
  reading_.store(false);
}

CXBTusbdac::TickResult CXBTusbdac::readTick() {
  if (stopRequested_.load()) return TickResult::Stopped;
  const std::uint64_t now = plat::tickMs();
  const int count = dataLineCount_.load();
  if (count == 0) startMs_ = now;
  CXBTusb* recorder = recorder_.load();
  const int samples = recorder ? recorder->numberOfSamples.load() : 0;
  if (count >= samples) {
    // Every sample is in: end once nobody is busy with the recorder.
    plat::NamedMutex* m = mutex();
    if (!m) return TickResult::Finished;
    if (!CXBTusb::takeDevice(m, 0)) return TickResult::Busy;
    CXBTusb::giveDevice(m);
    return TickResult::Finished;
  }
  if (now - startMs_ > timeLimitMs(samples)) return TickResult::TimedOut;

  TickResult result = TickResult::Continue;
  for (int i = 0; i < 5; ++i) {
    char buffer[64];
    int length = 32;
    int read = -1;
    {
      Held held(mutex(), 10);
      if (!held) {
        result = TickResult::Busy;
        break;
      }
      // Checked under the mutex: the host sets the flag before it takes the
      // mutex to write, so nothing it makes the recorder say is read here.
      if (stopRequested_.load()) {
        result = TickResult::Stopped;
        break;
      }
      read = ReadFromXBT(buffer, &length);
    }
    if (read != 0) {
      result = TickResult::ReadFailed;
      break;
    }
    if (length <= 0) break;
    length = std::min(length, 32);
    receive_.append(buffer, static_cast<std::size_t>(length));
    for (int j = 0; j < length; ++j)
      if (buffer[j] == '\n') ++linesWaiting_;
  }
  if (linesWaiting_ > 0) splitWaitingLines();
  if (sawEndLine_ && result == TickResult::Continue) return TickResult::Finished;
  return result;
}

void CXBTusbdac::splitLines(std::string& buffer, std::deque<std::string>& lines) {
  std::size_t start = 0;
  for (std::size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::size_t end = lf;
    if (end > start && buffer[end - 1] == '\r') --end;
    lines.emplace_back(buffer.substr(start, std::min(end - start, kMaxLine)));
  }
  buffer.erase(0, start);
}

void CXBTusbdac::splitWaitingLines() {
  Held held(mutex(), CXBTusb::kHostWaitMs);
  if (!held) return;
  const std::size_t before = lines_.size();
  splitLines(receive_, lines_);
  const std::string now = utcTimeText();
  for (std::size_t i = before; i < lines_.size(); ++i) {
    times_.push_back(now);
    // The end line closes the drop: nothing after it is read as a drop line.
    if (classifyDropLine(lines_[i]) == Take::Stopped) {
      sawEndLine_ = true;
      lines_.resize(i + 1);
      times_.resize(i + 1);
      receive_.clear();
      break;
    }
  }
  linesWaiting_ = 0;
}

CXBTusbdac::Take CXBTusbdac::classifyDropLine(std::string_view raw, std::string* line) {
  while (!raw.empty() && (raw.front() == '?' || isBlank(raw.front()))) raw.remove_prefix(1);
  if (line) line->assign(raw);
  if (raw.empty()) return Take::Status;
  if (equalsNoCase(raw, "p5 stopped") || equalsNoCase(raw, "end")) return Take::Stopped;
  for (char c : raw)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Take::Status;
  return Take::Data;
}

CXBTusbdac::Take CXBTusbdac::takeDropLine(DropLine* out) {
  Held held(mutex(), CXBTusb::kHostWaitMs);
  if (!held) return Take::Busy;
  if (lines_.empty() || times_.empty()) return Take::Empty;
  const Take result = classifyDropLine(lines_.front(), &out->line);
  out->time = std::move(times_.front());
  lines_.pop_front();
  times_.pop_front();
  if (result == Take::Data) dataLineCount_.fetch_add(1);
  out->count = dataLineCount_.load();
  return result;
}

}  // namespace ostrel
