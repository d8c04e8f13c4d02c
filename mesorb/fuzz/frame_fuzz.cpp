// libFuzzer target for what the server does with a client's byte stream and
// with a reply text from the host.
//
// The input is split by its first byte: even, the rest is a client's byte
// stream, cut into pieces at lengths taken from the stream itself and fed to
// the frame reader as a connection feeds it (never more than it has room
// for), with a time-out after some pieces; odd, the rest is a reply text
// (NUL-terminated, as a host hands it over).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mesorb/framecheck.h"
#include "platform/framing.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckItem(const frame::Item& item) {
  if (item.refusal) {
    Require(item.bytes.empty());
    const std::string answer = mesorb::ServAnswer(frame::RefusalText(*item.refusal));
    Require(answer.size() > 10 && answer.compare(0, 4, "SERV") == 0);
    return;
  }
  const std::string& f = item.bytes;
  Require(f.size() >= 10 && f.size() <= static_cast<std::size_t>(frame::kMaxFrame));
  Require(f[8] == '\r' && f[9] == '\n');
  Require(static_cast<std::size_t>(frame::ReadBodyLength(f.data(), f.size())) + 10 == f.size());
  if (frame::SameHead(f.substr(0, 4), "SERV") && mesorb::AsksForHostProgram(f.data(), f.size())) {
    const std::string answer = mesorb::ServAnswer("Host Program:unknown");
    Require(answer == "SERV0020\r\nHost Program:unknown");
  }
}

void CheckStream(const char* data, std::size_t n) {
  frame::StreamReader reader;
  std::size_t fed = 0, out = 0, pieces = 0;
  while (fed < n) {
    // A piece: the next byte says how long (1 to 256 bytes, or up to the
    // reader's room when it is 0), within the reader's room.
    const unsigned char lead = static_cast<unsigned char>(data[fed]);
    std::size_t piece = lead == 0 ? reader.room() : lead;
    piece = std::min({piece, n - fed, reader.room()});
    Require(piece > 0);
    // A copy of exactly the piece, so that reading past it is caught.
    char* bytes = static_cast<char*>(std::malloc(piece));
    std::memcpy(bytes, data + fed, piece);
    reader.feed(bytes, piece);
    std::free(bytes);
    fed += piece;
    while (const std::optional<frame::Item> item = reader.take()) {
      CheckItem(*item);
      ++out;
    }
    Require(reader.held() < static_cast<std::size_t>(frame::kMaxFrame));
    // Every seventh piece, what is held waits in vain.
    if (++pieces % 7 == 0 && reader.held() > 0) {
      const std::optional<frame::Item> item = reader.expire();
      Require(item && item->refusal == frame::Refusal::TooShort && reader.held() == 0);
      ++out;
    }
  }
  Require(out <= n);
}

void CheckReplyText(const char* text) {
  const mesorb::ReplyCheck reply = mesorb::CheckReply(text);
  if (reply.kind == mesorb::ReplyCheck::Ok) {
    Require(reply.size >= 10 && reply.size <= static_cast<std::size_t>(frame::kMaxFrame));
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
  const std::size_t n = size - 1;
  if (reply) {
    // Exactly the given bytes and a terminator: anything read past it is a
    // fault the address sanitizer reports.
    char* text = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(text, bytes, n);
    text[n] = '\0';
    CheckReplyText(text);
    std::free(text);
  } else {
    CheckStream(bytes, n);
  }
  return 0;
}
