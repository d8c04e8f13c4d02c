#pragma once
// The TxData record (one text record waiting in the transmitter's queue) and
// ParseTxData, which reads a Load payload into one.
//
// Pure code over bytes: no queue, no lock, no port. The transmitter's Load
// handling (CTransmitter::LoadTxData, on the host's main thread) calls
// ParseTxData with the bytes after the command's "Load" line and queues the
// record it fills; the transmitter thread only reads records. A TxData owns
// its bytes and is copied or moved like any value.
//
// A Load payload is lines ended by CR LF:
//   line 1        N, a decimal integer: the number of header lines, this one included
//   line 2        the label, at most 48 characters
//   line 3        the position, at most 10 characters (only when N is 3 or more)
//   lines 4 to N  ignored
//   after line N  the data: every remaining byte, CR LF and zero bytes included
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

struct TxData {
  static constexpr std::size_t kMaxData = 8101;   // data bytes a record holds
  static constexpr std::size_t kMaxLabel = 48;    // characters of the label
  static constexpr std::size_t kMaxPosition = 10; // characters of the position
  static constexpr std::string_view kDefaultPosition = "45 00.000S";

  std::uint8_t status = 0;  // 0 waiting, 1 being transmitted
  std::uint64_t serial = 0; // the order of loading (1, 2, ...), given by the transmitter's queue
  std::string data;         // at most kMaxData bytes; its size is the record's length
  std::string position{kDefaultPosition};
  std::string label;        // the name shown in status texts
};

// The smallest payload ParseTxData takes.
constexpr std::size_t kMinPayload = 18;
// Header lines are looked for in this many leading bytes of the payload only.
constexpr std::size_t kHeaderWindow = 8100;

// Fills `record` from a Load payload: 0 when taken, -1 when refused (the
// record is then left as it was). Refused: fewer than kMinPayload bytes; no
// number at the start (blanks before it are skipped, a sign is allowed, a
// number too large for an int counts as the largest one); a header line end
// missing within the first kHeaderWindow bytes; a label longer than 48 or a
// position longer than 10 characters, or one whose latitude (see
// positionLatitude in argos.h) lies beyond 90 degrees; data longer than
// kMaxData bytes (never cut, so what a client loads is sent whole or not at
// all).
// N below 2 is taken as given: the data then begins after the first N line
// ends, so it holds the label line (N = 1) or the whole payload (N <= 0).
int ParseTxData(std::string_view payload, TxData& record);

}  // namespace corvane
