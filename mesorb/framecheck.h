#pragma once
// Checking what one read event brought from a client, and the server's own
// "SERV" frames. Plain functions over bytes, with no sockets involved, so the
// checks can be exercised on their own.
#include <cstddef>
#include <string>
#include <string_view>

namespace mesorb {

// One read event takes at most this many bytes from a client.
constexpr std::size_t kReadChunk = 4096;
// The largest frame the length field can describe: head, four digits, CR LF
// and a body of 9999 bytes.
constexpr int kMaxFrame = 10009;

// The outcome of checking one read event.
enum class ParseResult {
  RefusedMaxLen,    // length field above 9999: answer "FAIL_MAXLEN"
  RefusedCrLf,      // bytes 8 and 9 are not CR LF: answer "FAIL_CRLF"
  RefusedTooShort,  // fewer bytes than the length field says: "NOT_ENOUGH_BYTES"
  Accepted,         // a frame for the host
  ServerMessage,    // a "SERV" frame for the server itself
};

struct FrameCheck {
  ParseResult result;
  // Accepted and ServerMessage: the size of the frame (length field + 10),
  // never more than the bytes checked. 0 otherwise.
  std::size_t frameSize;
};

// Checks the n bytes of one read event as one frame: too short, length above
// 9999, too short for its length, missing CR LF, "SERV", accepted, in that
// order. A length field that reads negative counts as too short.
FrameCheck CheckFrame(const char* data, std::size_t n);

// The answer text for a refused frame ("FAIL_MAXLEN", "FAIL_CRLF",
// "NOT_ENOUGH_BYTES"); null for the other results.
const char* RefusalText(ParseResult result);

// True when a "SERV" frame of frameSize bytes asks "Get Host Program": the
// frame read as a NUL-terminated text, past its first ten characters and any
// leading white space, equals that request without regard to case.
bool AsksForHostProgram(const char* frame, std::size_t frameSize);

// "SERV" frame to a client: "SERVxxxx\r\n%s", then "SERV%04d\r\n%s".
std::string ServAnswer(std::string_view text);
// "SERV" report for the host: "SERVxxxx\r\n:%s", then "SERV%04d\r\n:%s".
std::string ServReport(std::string_view text);

// A frame the host hands over for sending (a NUL-terminated text).
struct ReplyCheck {
  enum Kind {
    Ok,              // send the first `size` bytes
    LengthAboveMax,  // the length field reads above 9999
    Malformed,       // negative length, or the text ends before its length field says
  } kind;
  std::size_t size;
};
// Reads the length field of a reply and bounds it by the text itself: never
// looks past the text's terminator nor past length + 10 bytes.
ReplyCheck CheckReply(const char* text);

}  // namespace mesorb
