#include "mesorb/framecheck.h"

#include <cstdio>
#include <cstring>

#include "platform/framing.h"

namespace mesorb {
namespace {

constexpr std::size_t kHeader = 10;

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The two-pass build of the server's own frames: the placeholder format
// gives the whole length, the final format writes it as the length field.
std::string TwoPass(const char* placeholderFormat, const char* finalFormat, std::string_view text) {
  const std::string body(text);
  const int whole = std::snprintf(nullptr, 0, placeholderFormat, body.c_str());
  std::string out(static_cast<std::size_t>(whole) + 1, '\0');
  const int written = std::snprintf(out.data(), out.size(), finalFormat, whole - static_cast<int>(kHeader), body.c_str());
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

bool AsksForHostProgram(const char* frame, std::size_t frameSize) {
  // The frame as a text: it ends at its first NUL, if it holds one.
  const std::size_t textLength = strnlen(frame, frameSize);
  if (textLength <= kHeader) return false;
  std::string_view rest(frame + kHeader, textLength - kHeader);
  while (!rest.empty() && IsSpace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  return EqualNoCase(rest, "Get Host Program");
}

std::string ServAnswer(std::string_view text) { return TwoPass("SERVxxxx\r\n%s", "SERV%04d\r\n%s", text); }

std::string ServReport(std::string_view text) { return TwoPass("SERVxxxx\r\n:%s", "SERV%04d\r\n:%s", text); }

ReplyCheck CheckReply(const char* text) {
  const std::size_t head = strnlen(text, 8);
  const int length = frame::ReadBodyLength(text, head);
  if (length > frame::kMaxBody) return {ReplyCheck::LengthAboveMax, 0};
  if (length < 0) return {ReplyCheck::Malformed, 0};
  const std::size_t size = static_cast<std::size_t>(length) + kHeader;
  if (strnlen(text, size) < size) return {ReplyCheck::Malformed, 0};
  return {ReplyCheck::Ok, size};
}

}  // namespace mesorb
