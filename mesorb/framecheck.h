#pragma once
// The server's own part of the frame format: recognising the request "Get
// Host Program", building its "SERV" answers and reports, and checking a
// frame the host hands over for sending. Cutting the client's byte stream
// into frames is the platform's frame::StreamReader (platform/framing.h).
// Plain functions over bytes, with no sockets involved, called on the
// server's thread (and by the fuzz target).
#include <cstddef>
#include <string>
#include <string_view>

namespace mesorb {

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
