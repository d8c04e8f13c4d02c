#pragma once
// TxClock: the waits of a transmitter session.
//
// A session's polls and pauses are suite time (scaled by OXAR_TIME_SCALE);
// a few waits bound a real device's own transfer and stay real time. Both
// go through a clock the session is given: the program's is the platform's
// (platformClock()), a replay test's only counts, so a recorded exchange
// plays back without sleeping. Any thread; the platform clock has no state.

class TxClock {
 public:
  virtual ~TxClock() = default;
  // Blocks for ms milliseconds of suite time.
  virtual void wait(int ms) = 0;
  // Blocks for ms milliseconds of real time (never scaled).
  virtual void waitReal(int ms) = 0;
};

// plat::waitMs and a real sleep.
TxClock& platformClock();
