#pragma once
// ARGOS WildCat messages: a TxData record reduced to four 32-byte ARGOS
// messages, the frames that carry them to the WildCat PTT, its command
// texts, and how long a record is transmitted (from the latitude of its
// position and the transmit period).
//
// Pure code over bytes. The transmitter thread (CTxComThread) calls
// BuildArgosMessages when it starts a record and keeps the frames; its
// WildCat poll writes them at the PTT's "Now:" reports. ParseTxData uses
// positionLatitude to refuse a latitude beyond 90 at Load. Nothing here
// holds state: the 8-bit sequence belongs to the thread, which passes it in
// and saves it after.
//
// One ARGOS message (payload) of 32 bytes:
//   offset 0   2 bytes  CRC-16/CCITT-FALSE of bytes 2 to 31, low byte first
//   offset 2   1 byte   sequence number
//   offset 3  29 bytes  record data (zero past the end of the data)
// A WildCat frame: 0x2A, 0x00, the payload length P, P payload bytes, the
// check byte (sum of the payload bytes modulo 256).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/core/txdata.h"

namespace corvane {

constexpr std::size_t kArgosPayload = 32;
constexpr std::size_t kArgosDataPerMessage = 29;
constexpr std::size_t kArgosMessages = 4;
// Only this many data bytes of a record are ever transmitted.
constexpr std::size_t kArgosMaxData = kArgosMessages * kArgosDataPerMessage;  // 116
constexpr std::size_t kSingleFrame = 3 + kArgosPayload + 1;                   // 36
constexpr std::size_t kBlockFrame = 3 + kArgosMessages * kArgosPayload + 1;   // 132

// The WildCat's commands, written without terminator (36 characters each).
constexpr std::string_view kWildcatStart = "5E2F9C07-A4B3-4D18-8E60-C91B3D7A250F";
constexpr std::string_view kWildcatStop = "7C3E0B9D-2F61-4A07-9D3C-5B7E18F2C604";
constexpr std::string_view kWildcatIdentify = "3B6D41F0-C258-4E9A-B713-0D2A6F9E84C1";
// End of a transmission: a frame with an empty payload.
constexpr std::string_view kWildcatStopMarker{"\x2A\x00\x00\x00", 4};
// What a reset writes before the stop command: the marker's first three bytes.
constexpr std::string_view kWildcatResetMarker{"\x2A\x00\x00", 3};
// The text in the WildCat's output that opens a transmission slot.
constexpr std::string_view kWildcatNow = "Now:";

// A transmit duration in rapid test mode, whatever the latitude and period.
constexpr std::uint32_t kRapidTestMs = 210000;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no
// final exclusive-or.
std::uint16_t crc16CcittFalse(std::string_view bytes);

// Payload k (0 to 3) of a record: sequence `sequence`, data bytes 29k to 29k + 28.
std::string argosPayload(const TxData& record, std::size_t k, std::uint8_t sequence);
// 0x2A, 0x00, the length, the payload, the check byte. The payload holds at
// most 255 bytes.
std::string wildcatFrame(std::string_view payload);

struct ArgosMessages {
  std::array<std::string, kArgosMessages> singles;  // software managed: one 36-byte frame each
  std::string block;                                // hardware managed: the 132-byte frame
};

// The messages of a record. Payload k carries the sequence S + k (modulo
// 256), S being `sequence` on entry; `sequence` then becomes S + 4 (modulo
// 256), for the caller to save. Only the frames of the chosen mode are made.
ArgosMessages BuildArgosMessages(const TxData& record, std::uint8_t& sequence, bool softwareManaged);

// The latitude a position begins with, in whole degrees: an integer after
// blanks, with a sign or a hemisphere letter (N, S, either case) before it,
// any blanks after the letter; the hemisphere itself does not matter (the
// duration depends on the cosine). Values saturate beyond the int range.
// Nothing when the position does not begin so.
std::optional<int> positionLatitude(std::string_view position);

// The latitude the duration is computed from when a position has none:
// that of the default position "45 00.000S".
constexpr int kDefaultLatitude = 45;

// How long a record is transmitted, in milliseconds:
// (2 cos(latitude) + 1) x 3 600 000 truncated, times the transmit period
// (0.10 to 1.00) truncated; kRapidTestMs in rapid test mode.
std::uint32_t transmitDuration(int latitude, double period, bool rapidTest);

// The INFO text of single message `index` (1 to 4) sent at a slot.
std::string wildcatMessageInfo(int index);

}  // namespace corvane
