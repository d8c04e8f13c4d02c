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
