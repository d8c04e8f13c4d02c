// grellin: finds the XBT recorder among the machine's USB serial ports and
// reads and writes it. One port object per process; the caller serialises
// every call (ostrel does so with its device mutex).
//
// The search: the port already open when the recorder still answers there;
// else COM1; else every USB serial port of the serial device map (value name
// containing "USBSER", port name beginning "COM"), all probed together with
// one 100 ms wait, the first in map order that answers winning. Input
// waiting at open is thrown away; a port that stays quiet to the probe (or
// sends only what a recorder in its drop sends) is given the abort "Z" and
// probed once more, so a recorder left in its drop is found and stopped.
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "grellin/grellin.h"
#include "grellin/port.h"
#include "platform/serialmap.h"
#include "platform/timing.h"

namespace grellin {
namespace {

constexpr int kMaxCandidates = 256;
constexpr int kMaxPortName = 9;
constexpr int kMaxReadChunk = 8000;

struct State {
  plat::SerialPort port;
  int foundPort = -1;
};

State& state() {
  static State s;
  return s;
}

std::vector<QString> candidatePorts() {
  std::vector<QString> out;
  for (const auto& e : plat::SerialDeviceMap::entries()) {
    if (static_cast<int>(out.size()) >= kMaxCandidates) break;
    if (!e.valueName.contains(QLatin1String("USBSER")) || !e.portName.startsWith(QLatin1String("COM"))) continue;
    if (e.portName.size() > kMaxPortName) continue;
    out.push_back(e.portName);
  }
  return out;
}

int search() {
  State& s = state();
  // 1. The open port, when the recorder still answers there.
  if (s.port.isOpen()) {
    const int number = s.port.portNumber();
    if (probePresent(s.port)) return s.foundPort = number;
    s.port.close();
  }
  // 2. COM1.
  if (openRecorderPort(s.port, QStringLiteral("COM1"))) {
    if (probePresent(s.port)) return s.foundPort = 1;
    s.port.close();
  }
  // 3 and 4. Every USB serial port of the map gets the probe at once.
  s.port.close();
  std::vector<std::unique_ptr<plat::SerialPort>> probed;
  for (const QString& name : candidatePorts()) {
    auto port = std::make_unique<plat::SerialPort>();
    if (!openRecorderPort(*port, name)) continue;
    if (!port->write(kProbe, static_cast<int>(std::strlen(kProbe)))) continue;
    probed.push_back(std::move(port));
  }
  // 5. One wait for all of them.
  plat::waitMs(100);
  // 6. Most recently opened first, so the first in map order is remembered last.
  //    A candidate that stayed quiet may be a recorder in its drop, which
  //    hears only the abort: it gets "Z" and the probe once more.
  int remembered = -1;
  for (auto it = probed.rbegin(); it != probed.rend(); ++it) {
    const int number = (*it)->portNumber();
    const Reply reply = readReply(**it);
    if (reply == Reply::Present || (reply == Reply::Quiet && abortAndProbe(**it))) remembered = number;
    (*it)->close();
  }
  probed.clear();
  // 7. Open the winner for good.
  if (remembered < 0) return s.foundPort = -1;
  if (!openRecorderPort(s.port, QStringLiteral("COM%1").arg(remembered))) return s.foundPort = -1;
  return s.foundPort = remembered;
}

bool readOnce(char* bytes, int wanted, int* got) {
  State& s = state();
  if (!s.port.isOpen() && search() < 0) return false;
  const int n = s.port.read(bytes, std::min(wanted, kMaxReadChunk));
  if (n < 0) {
    s.port.close();
    return false;
  }
  *got = n;
  return true;
}

}  // namespace
}  // namespace grellin

using grellin::state;

extern "C" {

GRELLIN_API int AttentionRequired = 7;

GRELLIN_API int IsPelio(void) { return state().foundPort; }

GRELLIN_API int OpenPelio(void) { return grellin::search(); }

GRELLIN_API int ClosePelio(void) { return state().port.close() ? 1 : 0; }

GRELLIN_API int ReadFromXBT(char* buf, int* len) {
  if (!buf || !len) return -1;
  const int wanted = std::clamp(*len, 0, GRELLIN_MAX_READ);
  char bytes[GRELLIN_MAX_READ + 1];
  int got = 0;
  if (!grellin::readOnce(bytes, wanted, &got)) {
    // One fresh search and one more attempt.
    if (!grellin::readOnce(bytes, wanted, &got)) {
      *len = 0;
      buf[0] = '\0';
      return -1;
    }
  }
  std::memcpy(buf, bytes, static_cast<std::size_t>(got));
  buf[got] = '\0';
  *len = got;
  return 0;
}

GRELLIN_API int WriteToXBT(const char* buf, int* len) {
  if (!buf || !len) return -1;
  // The first *len bytes, at most 99, up to a NUL.
  const int wanted = std::clamp(*len, 0, GRELLIN_MAX_WRITE);
  const int count = static_cast<int>(strnlen(buf, static_cast<std::size_t>(wanted)));
  grellin::State& s = state();
  if (!s.port.isOpen() && grellin::search() < 0) {
    s.port.close();
    return -1;
  }
  if (!s.port.write(buf, count)) {
    s.port.close();
    return -1;
  }
  return 0;
}

}  // extern "C"
