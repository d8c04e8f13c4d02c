#pragma once
// A test host for ostrel: loads "ostrel.dll" by name, as the servers do,
// and runs the calling thread's Qt event loop while it waits, so the drop
// timer ticks.
#include <QCoreApplication>
#include <QString>
#include <string>
#include <vector>

#include "ostrel/ostrel.h"
#include "platform/dynlib.h"
#include "platform/tests/support/world.h"
#include "platform/timing.h"

namespace ostrel_test {

struct Answer {
  int id;
  std::string head, text;
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Answer& a);

class Host {
 public:
  Host();
  bool loaded() const { return lib_ != nullptr; }

  int init() { return init_(); }
  void cont(int id, const std::string& text) { cont_(id, text.c_str()); }
  void rqst(int id, const std::string& text) { rqst_(id, text.c_str()); }
  int readFull(Answer* out);
  // Every queued answer, oldest first.
  std::vector<Answer> answers();
  std::string readMsg(int* left);
  std::string readDirect();
  int abortUsb() { return abortUsb_(); }
  int abortNet() { return abortNet_(); }
  int close() { return close_(); }

  // Runs the event loop for ms of suite time.
  static void pump(int ms);
  // Runs the event loop until pred() holds or ms of suite time passed.
  template <class Pred>
  static bool pumpUntil(Pred pred, int ms) {
    const auto end = plat::tickMs() + static_cast<std::uint64_t>(ms);
    while (!pred()) {
      if (plat::tickMs() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      plat::waitMs(5);
    }
    return true;
  }

 private:
  plat::LibHandle lib_;
  OstrelInit init_;
  OstrelMessage cont_, rqst_;
  OstrelReadFullMsg readFull_;
  OstrelReadMsg readMsg_;
  OstrelReadDirectMsg readDirect_;
  OstrelCall abortUsb_, abortNet_, close_;
};

// A host that finds the recorder, configures it to the depth in this
// variable, launches, prints "launched" and then waits to be killed. Its
// exit code says where it stopped otherwise.
constexpr const char* kLaunchingHostVariable = "OSTREL_TEST_LAUNCHING_HOST";
int runLaunchingHost();

// Puts this process in a private test world (named mutexes of its own, an
// empty serial device map, no real serial devices, this time scale) with
// headless message boxes; simulators started in testWorld() share it. Call
// before anything else; leaveWorld() removes it at the end.
void enterWorld(double timeScale);
// The time scale of the test program's world (enterWorld at its start):
// each program that links the test host (ostrel_testhost) defines it once,
// beside its tests.
extern const double kTestTimeScale;
const oxartest::World& testWorld();
void leaveWorld();

}  // namespace ostrel_test
