#include "platform/timing.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace plat {
namespace {

double readScaleFromEnvironment() {
  const char* text = std::getenv("OXAR_TIME_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0) return 1.0;
  return value;
}

std::atomic<double>& scaleStore() {
  static std::atomic<double> scale{readScaleFromEnvironment()};
  return scale;
}

std::uint64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

double timeScale() { return scaleStore().load(std::memory_order_relaxed); }

void setTimeScale(double scale) {
  if (std::isfinite(scale) && scale > 0.0) scaleStore().store(scale, std::memory_order_relaxed);
}

int scaledMs(int ms) {
  if (ms <= 0) return ms;
  const double scaled = std::round(ms * timeScale());
  if (scaled < 1.0) return 1;
  if (scaled > 2147483647.0) return 2147483647;
  return static_cast<int>(scaled);
}

void waitMs(int ms) {
  if (ms <= 0) return;
  // Sub-millisecond precision, so that small delays keep their proportions
  // under a small time scale.
  const double micros = static_cast<double>(ms) * 1000.0 * timeScale();
  timespec left{};
  left.tv_sec = static_cast<time_t>(micros / 1e6);
  left.tv_nsec = static_cast<long>(std::fmod(micros, 1e6) * 1000.0);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

std::uint64_t tickMs() {
  static const std::uint64_t origin = monotonicMicros();
  const double elapsed = static_cast<double>(monotonicMicros() - origin) / timeScale();
  return static_cast<std::uint64_t>(elapsed / 1000.0);
}

}  // namespace plat
