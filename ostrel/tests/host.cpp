#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <unistd.h>

namespace ostrel_test {

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << "{" << a.id << ", " << a.head << ", \"" << a.text << "\"}";
}

Host::Host() : lib_(plat::loadLibrary("ostrel.dll")) {
  const auto f = [this](const char* name) { return plat::getProcAddress(lib_, name); };
  init_ = reinterpret_cast<OstrelInit>(f("InitPelioIF"));
  cont_ = reinterpret_cast<OstrelMessage>(f("MessageCONT"));
  rqst_ = reinterpret_cast<OstrelMessage>(f("MessageRQST"));
  readFull_ = reinterpret_cast<OstrelReadFullMsg>(f("ReadFullMsg"));
  readMsg_ = reinterpret_cast<OstrelReadMsg>(f("ReadMsg"));
  readDirect_ = reinterpret_cast<OstrelReadDirectMsg>(f("ReadDirectMsg"));
  abortUsb_ = reinterpret_cast<OstrelCall>(f("AbortUSB"));
  abortNet_ = reinterpret_cast<OstrelCall>(f("AbortNET"));
  close_ = reinterpret_cast<OstrelCall>(f("Close"));
}

int Host::readFull(Answer* out) {
  int id = 12345;
  char head[20] = "";
  static char text[10000];
  text[0] = '\0';
  const int left = readFull_(&id, head, text);
  if (left >= 0) *out = Answer{id, head, text};
  return left;
}

std::vector<Answer> Host::answers() {
  std::vector<Answer> out;
  Answer a;
  while (readFull(&a) >= 0) out.push_back(a);
  return out;
}

std::string Host::readMsg(int* left) {
  static char out[10005];
  out[0] = '\0';
  *left = readMsg_(out);
  return out;
}

std::string Host::readDirect() {
  char out[50] = "";
  const int n = readDirect_(out);
  return std::string(out, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Host::pump(int ms) {
  pumpUntil([] { return false; }, ms);
}

int runLaunchingHost() {
  // Named mutexes of its own: a killed holder must not matter to the parent.
  setenv("OXAR_IPC_NAMESPACE", ("ostrel-test-child-" + std::to_string(getpid())).c_str(), 1);
  Host host;
  if (!host.loaded() || host.init() != 1) return 2;
  const auto step = [&](const char* text, const char* wanted) {
    host.cont(1, text);
    const auto got = host.answers();
    return !got.empty() && got.front().text == wanted;
  };
  const std::string configure =
      std::string("Configure\r\nT5  0 204 5 1 9 1224 0 0.00225 6.691 ") + std::getenv(kLaunchingHostVariable);
  // The search's probe waits 100 ms of suite time: on a loaded machine a
  // scaled-down wait can miss the reply, so the scaffolding asks again.
  bool found = false;
  for (int i = 0; i < 3 && !found; ++i) found = step("Hardware query", "PELIO hardware present");
  if (!found) return 3;
  if (!step(configure.c_str(), "PELIO T5 is set up") || !step("Carry out preload checks", "Pass preload checks"))
    return 4;
  bool inserted = false;
  for (int i = 0; i < 100 && !inserted; ++i) {
    inserted = step("Test for probe insertion", "Probe insertion detected");
    if (!inserted) plat::waitMs(100);
  }
  if (!inserted || !step("Carry out prelaunch checks", "Pass prelaunch checks") ||
      !step("Commence launch", "Pass commence launch"))
    return 5;
  std::printf("launched\n");
  std::fflush(stdout);
  for (;;) pause();
}

namespace {
std::unique_ptr<oxartest::World> world;
}  // namespace

void enterWorld(double timeScale) {
  world = std::make_unique<oxartest::World>(timeScale, QStringLiteral("ostrel"));
  world->enter();
  setenv("OXAR_HEADLESS", "1", 1);
}

const oxartest::World& testWorld() { return *world; }

void leaveWorld() { world.reset(); }

}  // namespace ostrel_test
