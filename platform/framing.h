#pragma once
// Framed messages of the suite's TCP protocol.
//
//   offset 0  4 bytes  head, such as "CONT" (compared without regard to case)
//   offset 4  4 bytes  body length, four decimal digits ("%04d")
//   offset 8  2 bytes  CR LF
//   offset 10 n bytes  body
//
// Header only: every program and library that writes or reads frames
// compiles its own copy.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace frame {

// The largest body the length field can describe; a body this long or longer
// is never sent.
constexpr int kMaxBody = 9999;
constexpr int kHeaderSize = 10;
// Sent in place of a frame whose body would be 9999 bytes or longer.
constexpr std::string_view kErrorFrame = "INFO0005\r\nError";

// Texts are handled as C strings: a NUL ends them.
inline std::string_view cText(std::string_view s) {
  const auto nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Builds a frame by the two-pass method: first with the placeholder "xxxx"
// to learn the length L, then with L - 10 as the length field. A body of
// kMaxBody bytes or more gives kErrorFrame.
inline std::string Build(std::string_view head, std::string_view body) {
  head = cText(head);
  body = cText(body);
  std::string first;
  first.reserve(head.size() + body.size() + 6);
  first.append(head).append("xxxx\r\n").append(body);
  const long bodyLength = static_cast<long>(first.size()) - kHeaderSize;
  if (bodyLength >= kMaxBody) return std::string(kErrorFrame);
  char field[24];
  std::snprintf(field, sizeof field, "%04ld", bodyLength);
  std::string out;
  out.reserve(first.size() + 4);
  out.append(head).append(field).append("\r\n").append(body);
  return out;
}

// Reads the length field (bytes 4 to 7) the way atoi reads those four
// characters: leading blanks skipped, one sign, digits up to the first
// non-digit, no digit at all reads 0. `frame` must hold at least 8 bytes.
inline int ReadBodyLength(const char* frame) {
  char field[5] = {frame[4], frame[5], frame[6], frame[7], '\0'};
  return std::atoi(field);
}

// Every byte as two upper-case hexadecimal digits and a blank ("%02X ").
inline std::string HexBody(std::string_view body) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(body.size() * 3);
  for (unsigned char c : body) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
    out.push_back(' ');
  }
  return out;
}

// True when two heads are the same without regard to case.
inline bool SameHead(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace frame
