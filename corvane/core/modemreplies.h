#pragma once
// Reading what the SBD modem answers: a bounded buffer that accumulates one
// command's replies, and readers that judge them. Pure code over bytes; the
// transmitter thread's exchanges (SendSbd, ReceiveSbd) append each poll's
// bytes to a ReplyBuffer and ask a reader after every poll.
//
// The modem echoes every command line (echo is on after power-up, and the
// transmitter never turns it off) and answers in verbose form:
//   AT+SBDD2\r  \r\n0\r\n  \r\nOK\r\n
// So a reply is judged by its result lines, never by its first bytes: a
// result line is a complete line (ended by CR or LF) that is not blank and is
// not the echo of the command. A line still arriving is not judged until its
// end has come, so a number is never read half.
//
// The readers take replies in that verbose form, the modem's power-up state,
// which the transmitter keeps (it never sends ATV0; in the numeric form an
// ERROR would read as the status 4). Every reader looks only inside the text
// it is given and never past its end; numbers saturate at the int range
// instead of overflowing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One command's replies, accumulated up to a fixed capacity, so a modem that
// keeps talking never overruns anything.
//   Keep::Newest (text replies): the oldest bytes make room, and always up to
//     a line end, so the buffer begins at the start of a line; a line longer
//     than the whole buffer is dropped up to its end.
//   Keep::Oldest (the binary read of a received message): bytes beyond the
//     capacity are dropped.
class ReplyBuffer {
 public:
  static constexpr std::size_t kCapacity = 1340;
  enum class Keep { Newest, Oldest };

  explicit ReplyBuffer(Keep keep = Keep::Newest, std::size_t capacity = kCapacity);
  // Empties the buffer before a command is written.
  void clear();
  void append(std::string_view bytes);
  std::string_view view() const { return bytes_; }
  // Bytes dropped since the last clear.
  std::size_t dropped() const { return dropped_; }

 private:
  Keep keep_;
  std::size_t capacity_;
  std::string bytes_;
  std::size_t dropped_ = 0;
  bool skipping_ = false;  // inside a line whose start was dropped
};

// The result lines of a reply to `command` (as written, with its CR; empty
// after a binary write, which the modem does not echo), in order, without
// their line ends.
std::vector<std::string_view> resultLines(std::string_view reply, std::string_view command);

// The final result of a command: "OK" or "ERROR" as a result line.
enum class FinalResult { None, Ok, Error };
FinalResult finalResult(std::string_view reply, std::string_view command);

// The first result line that is a decimal number alone (blanks around it
// allowed): the status of AT+SBDD2 ("0" cleared, "1" error), of the binary
// write (after the message and its sum: "0" taken, "1" time-out, "2" bad
// checksum) or of AT+SBDWB=n when it refuses the length ("3").
std::optional<int> statusNumber(std::string_view reply, std::string_view command);

// The model reply to AT+CGMM: a result line containing "9600 Family SBD
// Transceiver".
bool modelAnswered(std::string_view reply);

// AT+SBDWB=n is ready for the message: a result line "READY".
bool sbdwbReady(std::string_view reply, std::string_view command);

// The signal strength in the reply to AT+CSQ: the number after "+CSQ:" in a
// result line ("+CSQ:4", no blank after the colon; blanks are allowed).
std::optional<int> signalQuality(std::string_view reply);

// "+SBDI: <MO status>, <MOMSN>, <MT status>, <MTMSN>, <MT length>, <MT queued>"
struct SbdiFields {
  int moStatus = 0;  // 0 nothing to send, 1 sent, 2 failed
  int momsn = 0;
  int mtStatus = 0;  // 0 no message waiting, 1 a message received, 2 failed
  int mtmsn = 0;
  int mtLength = 0;
  int mtQueued = 0;
};
// The six numbers of the first result line holding "+SBDI:" and all six of
// them (blanks around the commas allowed).
std::optional<SbdiFields> sbdiFields(std::string_view reply);
// What the "Transmitter action: %s" line after AT+SBDI carries: that result
// line from "+SBDI:" to its end, or "AT+SBDI = NO REPLY" when none came.
std::string sbdiReport(std::string_view reply);

// The reply to AT+SBDRB: the echo of the command when echo is on, then the
// message length (2 bytes, high byte first), the message, and its 16-bit
// sum (2 bytes, high byte first). An empty MT buffer gives four zero bytes.
struct MtMessage {
  enum class State {
    Incomplete,   // fewer bytes than the length field asks for (or not even that)
    Complete,     // the message and a matching sum
    BadChecksum,  // all bytes came, the sum does not match
    TooLong,      // the length field is over kMaxMtMessage: not a message
  };
  State state = State::Incomplete;
  std::size_t length = 0;  // the length field
  std::string data;        // the message (Complete and BadChecksum)
};
MtMessage readMtMessage(std::string_view bytes);

}  // namespace corvane
