#pragma once
// The transmitter's status text (GetStatusText) and the "Transmit finished"
// report built from it. Pure code over a snapshot of the queue: the
// transmitter takes the TxQueue lock, lists the records' labels and status
// oldest first, releases the lock and calls GetStatusText (host's main thread
// for the status query, transmitter thread for the reports).
//
//   nothing queued (or the lock not obtained):  "No transmit in progress"
//   oldest record being sent:   "Transmit in progress:\r\n" A "\r\nQueued:" then "\r\n" B ...
//   oldest record not started:  "Transmit in progress:\r\nQueued:\r\n" A then "\r\n" B ...
//
// The text fits the 500-byte buffer of its callers (499 characters and a
// terminator). When the labels do not all fit, the text ends after the last
// whole label that does, followed by "\r\n... and N more" for the N labels
// left out; the first record's label is always there.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

constexpr std::size_t kStatusBuffer = 500;
constexpr std::string_view kNoTransmit = "No transmit in progress";

struct StatusEntry {
  std::string_view label;   // shown as a C text: up to its first zero byte
  std::uint8_t status = 0;  // 1 being transmitted
};

// oldestFirst: the queue from its tail (the record sent first) to its head.
std::string GetStatusText(std::span<const StatusEntry> oldestFirst);

// The finished record's part of a status text taken just before the record
// is dropped: the text cut before "\r\nQueued" less its first 21 characters
// ("Transmit in progress:"), so CR LF and the label; empty when the text
// holds no "\r\nQueued".
std::string finishedPart(std::string_view statusText);

// ReportFinished's text: "Transmit finished:%s\r\n%s" with the finished part
// and the current status text.
std::string reportFinishedText(std::string_view finished, std::string_view statusText);

}  // namespace corvane
