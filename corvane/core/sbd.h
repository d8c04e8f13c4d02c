#pragma once
// Iridium SBD messages: cutting a TxData record into the messages the modem
// sends (SplitSbd), the checksum and framing of a binary write, and the AT
// command texts of the send and receive exchanges.
//
// Pure code over bytes. The transmitter thread (CTxComThread) calls SplitSbd
// when it starts a record and keeps the messages in its SBD message list; its
// exchange (SendSbd, ReceiveSbd) writes the texts below and judges the
// replies with modemreplies.h. Nothing here holds state: the Iridium
// sequence belongs to the thread, which passes it in and saves it after.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/txdata.h"

namespace corvane {

// The modem takes 1 to 340 bytes in one mobile-originated message.
constexpr std::size_t kMaxSbdMessage = 340;
// Binary mode: a 5-byte header before up to 335 data bytes.
constexpr std::size_t kSbdHeader = 5;
// The most a mobile-terminated message holds (the modem's MT buffer).
constexpr std::size_t kMaxMtMessage = 270;

struct SbdMessage {
  std::string bytes;         // the message as sent, 1 to kMaxSbdMessage bytes
  std::uint64_t record = 0;  // the serial of the record it was cut from (TxData::serial)
};

// Cuts a record into SBD messages. First the sequence is incremented (16
// bits, wrapping): every part of the record carries the new number, which
// the caller saves ("SequenceNumberIridium").
//   binary mode (ascii false): parts of 335 data bytes, each after the header
//     offset 0  2 bytes  the sequence, low byte first
//     offset 2  1 byte   part number, 1 to the part count
//     offset 3  1 byte   part count
//     offset 4  1 byte   0
//   ASCII mode (ascii true): parts of up to 340 data bytes, no header.
// The part count is (L - 1) / size + 1 for L data bytes, so an empty record
// still gives one message (the header alone) in binary mode. In ASCII mode an
// empty record gives no message at all: the modem refuses a write of 0
// bytes, and such a message would be retried for ever. A record longer than
// TxData::kMaxData (ParseTxData never makes one) gives no message either: its
// part count would not fit the header's byte.
std::vector<SbdMessage> SplitSbd(const TxData& record, std::uint16_t& sequence, bool ascii);

// The 16-bit sum of the bytes, each taken as unsigned.
std::uint16_t sbdChecksum(std::string_view bytes);
// What goes to the modem after its READY: the message, then its checksum,
// high byte first.
std::string sbdwbFrame(std::string_view message);

// Command texts, as written to the modem.
constexpr std::string_view kCgmm = "AT+CGMM\r";
constexpr std::string_view kCsq = "AT+CSQ\r";
constexpr std::string_view kSbdi = "AT+SBDI\r";
constexpr std::string_view kSbdrb = "AT+SBDRB\r";
constexpr std::string_view kSbdd2 = "AT+SBDD2\r";
// "AT+SBDWB=%d\r" for a message of n bytes.
std::string sbdwbCommand(std::size_t n);

}  // namespace corvane
