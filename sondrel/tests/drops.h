#pragma once
// A drop driven through sondrel by its tests: the steps on the simulated
// Pelio up to the launch, and the frames every client receives until the
// recorder's drop has ended. Shared by the process tests and the real-time
// test.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/framing.h"
#include "sondrel/tests/kit.h"

namespace sondreltest {

// A frame's body.
inline std::string Body(const std::string& frame) { return frame.size() >= 10 ? frame.substr(10) : std::string(); }

// DATA lines of a drop to zmax with A 6.691 and B 0.00225 from a recorder
// whose serial number leaves the first line out: samples 1 .. 1 + floor(10 tmax).
inline int DataLinesTo(double zmax) {
  const double a = 6.691, b = 0.00225;
  return 1 + static_cast<int>(std::floor(10 * (a - std::sqrt(a * a - 4 * b * zmax)) / (2 * b)));
}

struct Step {
  const char* head;
  std::string body;
  std::string answer;
};

// The steps of a drop on the simulated Pelio, to `last` (the launch, or the
// step before it). `named`: the probe as the library's answers name it.
inline std::vector<Step> DropSteps(const char* probe, const char* named, double zmax, const char* last = "Commence launch") {
  char configure[120];
  std::snprintf(configure, sizeof configure, "Configure PELIO XBT\r\n%s  0 204 5 1 9 1224 0 0.00225 6.691 %.1f", probe,
                zmax);
  const std::string setUp = std::string("PELIO ") + named + " is set up";
  std::vector<Step> steps = {
      {"CONT", "Hardware query", "PELIO hardware present"},
      {"CONT", configure, setUp},
      {"RQST", "Configuration query", setUp},
      {"CONT", "Carry out preload checks", "Pass preload checks"},
      {"CONT", "Test for probe insertion", "Probe insertion detected"},
      {"CONT", "Carry out prelaunch checks", "Pass prelaunch checks"},
      {"CONT", "Commence launch", "Pass commence launch"},
  };
  while (steps.back().body != last) steps.pop_back();
  return steps;
}

// Each step, and its answer; the insertion test once the recorder has its
// canister.
inline void RunSteps(Client& c, Recorder& recorder, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.answer == "Probe insertion detected") {
      ASSERT_TRUE(recorder.waitEvent("canister inserted"));
    }
    c.Send(s.head, s.body);
    const std::string head = std::string(s.head) == "RQST" ? "INFO" : "CONT";
    ASSERT_EQ(c.ReadFrame(30000), Frame(head, s.answer)) << s.body;
  }
}

// The frames every client gets until the recorder's drop has ended and
// `want` frames have come to each, and nothing more for `quietMs`; with the
// UTC milliseconds of the day each arrived.
struct Received {
  std::vector<std::string> frames;
  std::vector<long long> utcMs;
};
inline std::vector<Received> ReceiveDrop(const std::vector<Client*>& clients, Recorder& recorder, int want, int safetyMs,
                                  int quietMs) {
  std::vector<Received> got(clients.size());
  const auto take = [&] {
    bool any = false;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      Client& c = *clients[i];
      c.Poll();
      while (c.inbox.size() >= 10) {
        const int length = frame::ReadBodyLength(c.inbox.data(), c.inbox.size());
        if (length < 0) break;
        const std::size_t size = static_cast<std::size_t>(length) + frame::kHeaderSize;
        if (c.inbox.size() < size) break;
        got[i].frames.push_back(c.Take(size));
        got[i].utcMs.push_back(sondreltest::utcMsOfDay());
        any = true;
      }
    }
    return any;
  };
  const auto allIn = [&] {
    for (const Received& r : got)
      if (static_cast<int>(r.frames.size()) < want) return false;
    return true;
  };
  // Until the recorder has ended its drop and every line is in (or the
  // safety time is over), then a quiet time for anything more.
  sondreltest::PumpUntil([&] { return take(), recorder.hasEvent("drop-end") && allIn(); }, safetyMs);
  while (sondreltest::PumpUntil(take, quietMs)) {
  }
  return got;
}

}  // namespace sondreltest
