#include "corvane/txclock.h"

#include <chrono>
#include <thread>

#include "platform/timing.h"

namespace {

class PlatformClock final : public TxClock {
 public:
  void wait(int ms) override { plat::waitMs(ms); }
  void waitReal(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

TxClock& platformClock() {
  static PlatformClock clock;
  return clock;
}
