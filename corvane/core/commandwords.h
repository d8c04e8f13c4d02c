#pragma once
// Reading a client's command: the first words of a message body and, for a
// Load, where its payload begins. Pure code over the body's bytes; the
// transmitter's command handling (CInstrument::OnClientMessage, on the
// host's main thread) calls it for every message the framework hands over.
//
// Only the body's first 60 bytes are looked at, and they end early at the
// first byte of value 128 or more (or a zero byte): that byte and the rest
// are dropped. Words are compared by the caller without regard to case.
#include <array>
#include <string>
#include <string_view>

namespace corvane {

constexpr std::size_t kCommandWindow = 60;
constexpr std::size_t kMaxWord = 19;

// The leading part of the body the words are read from.
std::string_view commandWindow(std::string_view body);

// Up to three words separated by white space; absent words are empty. A
// word longer than kMaxWord characters keeps its first kMaxWord; the rest of
// it is dropped (it never becomes the next word).
std::array<std::string, 3> commandWords(std::string_view body);

// The Load payload: the bytes after the first line feed at or after the
// first "LOAD" (any case) of the command window, to the end of the body. The
// whole body when the window holds no such line feed (the parser then
// refuses it, since it does not begin with a number).
std::string_view loadPayload(std::string_view body);

// What a message asks for, by head and words (the first matching test in the
// command table decides).
enum class Command {
  HardwareQuery,
  Configure,
  Load,
  TransmitCurrent,
  TransmitNext,
  Stop,
  Clear,
  Abort,
  Shutdown,
  SbdCheck,
  UnknownMessage,  // head CONT, no test matched: "CONT" "Unknown Message"
};
Command contCommand(const std::array<std::string, 3>& words);

// A RQST runs the configuration query and the status query independently;
// when neither runs the answer is "INFO" "Unknown Message".
struct Queries {
  bool configuration = false;
  bool status = false;
};
Queries rqstQueries(const std::array<std::string, 3>& words);

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace corvane
