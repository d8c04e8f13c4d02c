// libFuzzer target for what the server does with one read event's bytes and
// with a reply text from the host.
//
// The input is split by its first byte: even, the rest is one read event
// (at most 4096 bytes, as a read takes); odd, the rest is a reply text
// (NUL-terminated, as a host hands it over).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesorb/framecheck.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckReadEvent(const char* data, std::size_t n) {
  const mesorb::FrameCheck check = mesorb::CheckFrame(data, n);
  switch (check.result) {
    case mesorb::ParseResult::Accepted:
    case mesorb::ParseResult::ServerMessage: {
      Require(n > 10 && check.frameSize >= 10 && check.frameSize <= n);
      Require(check.frameSize <= static_cast<std::size_t>(mesorb::kMaxFrame));
      Require(data[8] == '\r' && data[9] == '\n');
      if (check.result == mesorb::ParseResult::ServerMessage && mesorb::AsksForHostProgram(data, check.frameSize)) {
        const std::string answer = mesorb::ServAnswer("Host Program:unknown");
        Require(answer == "SERV0020\r\nHost Program:unknown");
      }
      break;
    }
    default: {
      Require(check.frameSize == 0);
      const std::string answer = mesorb::ServAnswer(mesorb::RefusalText(check.result));
      Require(answer.size() > 10 && answer.compare(0, 4, "SERV") == 0);
      break;
    }
  }
}

void CheckReplyText(const char* text) {
  const mesorb::ReplyCheck reply = mesorb::CheckReply(text);
  if (reply.kind == mesorb::ReplyCheck::Ok) {
    Require(reply.size >= 10 && reply.size <= static_cast<std::size_t>(mesorb::kMaxFrame));
    Require(strnlen(text, reply.size) == reply.size);
  } else {
    Require(reply.size == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool reply = data[0] & 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  std::size_t n = size - 1;
  if (reply) {
    // Exactly the given bytes and a terminator: anything read past it is a
    // fault the address sanitizer reports.
    char* text = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(text, bytes, n);
    text[n] = '\0';
    CheckReplyText(text);
    std::free(text);
  } else {
    if (n > mesorb::kReadChunk) n = mesorb::kReadChunk;
    // A copy of exactly n bytes, so that reading past them is caught.
    char* event = static_cast<char*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(event, bytes, n);
    CheckReadEvent(event, n);
    std::free(event);
  }
  return 0;
}
