#pragma once
// The exchanges kept in tests/replays/: what was sent when each was
// recorded, shared by the recording (record_replays.cpp, corvane and
// devsim as processes) and the replay (test_replay.cpp, the sessions in
// the test process), so both speak of the same records.
#include <cstdint>
#include <string>
#include <vector>

namespace corvanereplay {

// A record's data: n bytes of every value, as the process tests make them
// (test_process.cpp steps by 7, test_wildcat.cpp by 13).
inline std::string recordBytes(int n, int seed, int step = 7) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * step + seed) & 0xFF);
  return s;
}

// iridium-three-parts-mailbox: one 700-byte record (three SBD messages,
// binary mode) with the Iridium sequence saved as 1233, while the gateway
// holds a message for the ship, which comes back with the first session.
struct IridiumRecord {
  const char* label = "R700";
  std::string data = recordBytes(700, 0);
  std::uint32_t savedSequence = 1233;
  const char* mailbox = "Hello ship";
};

// iridium-failing-stages: one-message records ("L0", "payload number 0",
// ...), the Iridium sequence saved as 500, each sent while the modem has
// one fault (a control command of devsim iridium), which is cleared once
// the failure was reported; the thread then sends the message again and it
// goes: the scenario of test_process.cpp's
// EachFailingStageIsReportedAndTheMessageTriedAgain.
struct IridiumFault {
  const char* control;  // the simulator's fault
  const char* info;     // the report that ends the failed session
};
inline std::vector<IridiumFault> iridiumFaults() {
  return {{"fail cgmm=silent", "Transmitter action: AT+CGMM = FAIL"},
          {"signal 2", "Transmitter action: AT+CSQ = FAIL"},
          {"fail sbdwb=error", "Transmitter action: AT+SBDWB = FAIL"},
          {"fail sbdwb-status=2", "Transmitter action: AT+SBDWBmsg = FAIL"},
          {"session fail", "Transmitter action: AT+SBDI = FAIL"},
          {"fail sbdi=silent", "Transmitter action: AT+SBDI = NO REPLY"},
          // The message went ashore; only the clear of the buffers failed.
          {"fail sbdd=1", "Transmitter action: AT+SBDD2 = FAIL"}};
}
constexpr std::uint32_t kFaultsSavedSequence = 500;
// The controls that clear every fault above.
inline std::vector<const char*> iridiumFaultsCleared() { return {"fail clear", "signal 4", "session ok"}; }

// wildcat-sequence-wrap: two records, software managed, the ARGOS sequence
// saved as 254 (record A goes as 254, 255, 0, 1; record B as 2 to 5), the
// transmit period 10 %, both at a pole (360 000 ms each): the scenario of
// test_wildcat.cpp's SoftwareManagedRecordsGoOutByteForByte.
struct WildcatRecord {
  const char* label;
  const char* position;
  std::string data;
};
inline std::vector<WildcatRecord> wildcatRecords() {
  return {{"A", "90 00.000N", recordBytes(10, 0, 13)}, {"B", "90 00.000S", recordBytes(200, 5, 13)}};
}
constexpr std::uint32_t kWildcatSavedSequence = 254;
constexpr std::uint32_t kWildcatPeriodPercent = 10;

}  // namespace corvanereplay
