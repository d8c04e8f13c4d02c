#pragma once
// Blocking delays, timer intervals and the suite clock.
//
// Every delay and timer interval of the suite passes through here so that one
// process-wide time scale (environment variable OXAR_TIME_SCALE, default 1.0)
// can shrink minute-long protocol time-outs for tests. Time-outs that bound a
// real operation (named mutex waits, serial writes) are not scaled.
#include <cstdint>

#include "platform/platform_export.h"

namespace plat {

// The process-wide time scale: read once from OXAR_TIME_SCALE (a positive
// number; anything else gives 1.0).
PLATFORM_API double timeScale();
// Overrides the scale for this process (a program option, or a test).
PLATFORM_API void setTimeScale(double scale);

// An interval of the suite in real milliseconds after scaling. A positive
// interval never becomes 0, so a scaled timer never turns into a busy loop.
PLATFORM_API int scaledMs(int ms);

// Blocks the calling thread for ms milliseconds of suite time.
PLATFORM_API void waitMs(int ms);

// The suite clock: monotonic milliseconds that run 1/scale times as fast as
// real time, for measuring protocol durations ("more than N seconds since").
PLATFORM_API std::uint64_t tickMs();

}  // namespace plat
