#include "grellin/port.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/timing.h"

namespace grellin {
namespace {

constexpr int kMaxDiscard = 1 << 20;  // a port that never stops talking is not read forever

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A line a recorder in its drop sends: a raw value, a "P5 ..." status line,
// the end line, or the prompt.
bool isDropStreamLine(std::string_view line) {
  while (!line.empty() && (line.front() == '?' || line.front() == ' ' || line.front() == '\r'))
    line.remove_prefix(1);
  if (line.size() >= 2 && (line[0] == 'P' || line[0] == 'p') && line[1] == '5') return true;
  if (line == "END" || line == "end") return true;
  for (char c : line)
    if (isLetter(c)) return false;
  return true;
}

// Nothing at all came within the wait: the other end of the line may have
// been run late by a busy machine (a simulated recorder, above all under a
// shortened time scale), so the first bytes get a short grace of real time
// before the port counts as quiet; once they come, the rest of a reply line
// gets a moment to follow. The bytes read (at most `size`), or -1.
int readLateReply(plat::SerialPort& port, char* bytes, int size) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(kQuietGraceMs);
  int n = 0;
  while (n == 0 && steady_clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(2));
    n = port.read(bytes, size);
  }
  if (n <= 0) return n;
  std::this_thread::sleep_for(milliseconds(5));
  const int more = port.read(bytes + n, size - n);
  return more < 0 ? -1 : n + more;
}

}  // namespace

bool openRecorderPort(plat::SerialPort& port, const QString& name) {
  if (!port.open(name)) return false;
  if (!port.configure(QString::fromLatin1(kPortDefinition)) || !port.purgeOutput() || !discardInput(port)) {
    port.close();
    return false;
  }
  return true;
}

bool discardInput(plat::SerialPort& port) {
  char bytes[512];
  for (int total = 0; total < kMaxDiscard;) {
    const int n = port.read(bytes, sizeof bytes);
    if (n < 0) {
      port.close();
      return false;
    }
    if (n == 0) return true;
    total += n;
  }
  return true;
}

Reply classifyReply(std::string_view bytes) {
  if (bytes.find(kPresentReply) != std::string_view::npos) return Reply::Present;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    if (!isDropStreamLine(bytes.substr(start, end - start))) return Reply::Other;
    start = end + 1;
  }
  return Reply::Quiet;
}

Reply readReply(plat::SerialPort& port) {
  char reply[101];
  int n = port.read(reply, 100);
  if (n == 0) n = readLateReply(port, reply, 100);
  if (n < 0) {
    port.close();
    return Reply::Failed;
  }
  return classifyReply(std::string_view(reply, static_cast<std::size_t>(n)));
}

bool abortAndProbe(plat::SerialPort& port) {
  if (!port.write(kAbort, 1)) {
    port.close();
    return false;
  }
  plat::waitMs(100);
  if (!discardInput(port)) return false;
  if (!port.write(kProbe, static_cast<int>(std::strlen(kProbe)))) {
    port.close();
    return false;
  }
  plat::waitMs(100);
  return readReply(port) == Reply::Present;
}

bool probePresent(plat::SerialPort& port) {
  if (!port.write(kProbe, static_cast<int>(std::strlen(kProbe)))) {
    port.close();
    return false;
  }
  plat::waitMs(100);
  switch (readReply(port)) {
    case Reply::Present: return true;
    case Reply::Quiet: return abortAndProbe(port);
    case Reply::Other:
    case Reply::Failed: return false;
  }
  return false;
}

}  // namespace grellin
