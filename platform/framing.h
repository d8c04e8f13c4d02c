#pragma once
// Framed messages of the suite's TCP protocol: the one builder and the one
// reader of the format, used by the socket server, the host framework, the
// clients (xbtdrop, the test clients) and the benchmarks.
//
//   offset 0  4 bytes  head, such as "CONT" (compared without regard to case)
//   offset 4  4 bytes  body length, four decimal digits ("%04d")
//   offset 8  2 bytes  CR LF
//   offset 10 n bytes  body
//
// Pure code over bytes, no sockets: callable from any thread; a
// StreamReader belongs to the one connection (and thread) that feeds it.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_export.h"

namespace frame {

// The largest body the length field can describe; a body this long or longer
// is never sent.
constexpr int kMaxBody = 9999;
constexpr int kHeaderSize = 10;
// The largest frame the length field can describe (a body of 9999 bytes).
constexpr int kMaxFrame = kMaxBody + kHeaderSize;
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
// characters: leading white space skipped, one sign, digits up to the first
// non-digit, no digit at all reads 0; a NUL among them ends the field. Only
// the first `avail` bytes of `frame` are looked at (fewer than 8: the field
// ends there).
PLATFORM_API int ReadBodyLength(const char* frame, std::size_t avail = 8);

// Why the bytes at the front of a stream are not a frame, with the fixed
// answer the socket server sends for it.
enum class Refusal {
  MaxLen,    // the length field reads above 9999: "FAIL_MAXLEN"
  CrLf,      // bytes 8 and 9 are not CR LF: "FAIL_CRLF"
  TooShort,  // a negative length, or the rest never came: "NOT_ENOUGH_BYTES"
};
PLATFORM_API const char* RefusalText(Refusal refusal);

// One result of a StreamReader: a whole frame, or a refusal.
struct Item {
  std::optional<Refusal> refusal;  // empty: `bytes` is a whole frame
  std::string bytes;               // the frame, head to last body byte
  bool isFrame() const { return !refusal; }
};

// Cuts a byte stream into frames. Bytes go in as they arrive, in any
// pieces; whole frames and refusals come out in order.
//
// The front of the stream is judged as soon as enough of it is there:
//   - 8 bytes give the length field L. L above 9999: MaxLen; L negative:
//     TooShort.
//   - L + 10 bytes: bytes 8 and 9 not CR LF: CrLf (TooShort when L is 0:
//     ten bytes without their line end are too short to be a frame);
//     otherwise a frame. A frame with an empty body is one: refusing it is
//     the socket server's policy, not the format's.
// Until then the bytes are held. A refusal discards every byte held at that
// moment, so that the next bytes to arrive start a frame. A holder that has
// waited long enough for the rest calls expire().
//
// What is held never has to exceed kMaxFrame bytes: a reader that feeds at
// most room() bytes at a time and takes every result after each feed holds
// at most that.
class PLATFORM_API StreamReader {
 public:
  void feed(const char* data, std::size_t n);
  void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
  // The next frame or refusal, or nothing while the front is incomplete.
  std::optional<Item> take();
  // The held bytes will never become a frame: TooShort and discard them;
  // nothing when nothing is held.
  std::optional<Item> expire();
  // Bytes held that are not yet a frame or a refusal.
  std::size_t held() const { return buffer_.size() - start_; }
  // Bytes that may be fed now without holding more than kMaxFrame.
  std::size_t room() const { return held() >= kMaxFrame ? 0 : kMaxFrame - held(); }
  void clear();

 private:
  // Discards everything held.
  Item refuse(Refusal refusal);
  std::string buffer_;
  std::size_t start_ = 0;  // the front of the stream within buffer_
};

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
