#pragma once
// The scripted stand-ins of the transmitter's sessions: a TxPort that plays
// a recorded exchange back (oxartest::ScriptedExchange) and a TxClock that
// only counts, so a replay runs at once and the same every time.
//
// Used by test_replay.cpp on its test thread.
#include <algorithm>

#include "corvane/txclock.h"
#include "corvane/txport.h"
#include "platform/tests/support/replay.h"

namespace corvanereplay {

class ReplayPort final : public TxPort {
 public:
  explicit ReplayPort(oxartest::ScriptedExchange& exchange) : exchange_(exchange) {}
  bool Purge() override { return true; }  // only output not yet sent goes, and nothing waits here
  bool Read(int max, char* buffer, int* count) override {
    *count = static_cast<int>(exchange_.read(buffer, static_cast<std::size_t>(std::clamp(max, 0, kMaxRead))));
    return true;
  }
  bool Write(const char* bytes, int count) override {
    return exchange_.write(bytes, static_cast<std::size_t>(std::max(count, 0)));
  }
  bool IsOpen() const override { return true; }
  using TxPort::Write;

 private:
  oxartest::ScriptedExchange& exchange_;
};

// Suite time and real time alike, in milliseconds since the replay began.
class ReplayClock final : public TxClock {
 public:
  void wait(int ms) override { now_ += ms; }
  void waitReal(int ms) override { now_ += ms; }
  long long now() const { return now_; }
  void advanceTo(long long ms) { now_ = std::max(now_, ms); }

 private:
  long long now_ = 0;
};

}  // namespace corvanereplay
