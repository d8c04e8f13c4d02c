#include "platform/framing.h"

#include <cstdlib>

namespace frame {

int ReadBodyLength(const char* frame, std::size_t avail) {
  char field[5] = {};
  for (std::size_t i = 0; i < 4 && 4 + i < avail && frame[4 + i] != '\0'; ++i) field[i] = frame[4 + i];
  return std::atoi(field);
}

const char* RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::MaxLen: return "FAIL_MAXLEN";
    case Refusal::CrLf: return "FAIL_CRLF";
    case Refusal::TooShort: return "NOT_ENOUGH_BYTES";
  }
  return "NOT_ENOUGH_BYTES";
}

void StreamReader::feed(const char* data, std::size_t n) {
  // What has been taken goes before the buffer grows, so that the buffer
  // holds no more than what is still undecided and the new bytes.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, n);
}

Item StreamReader::refuse(Refusal refusal) {
  clear();
  return Item{refusal, {}};
}

std::optional<Item> StreamReader::take() {
  const std::size_t n = held();
  const char* p = buffer_.data() + start_;
  if (n < 8) return std::nullopt;
  const int length = ReadBodyLength(p, n);
  if (length > kMaxBody) return refuse(Refusal::MaxLen);
  if (length < 0) return refuse(Refusal::TooShort);
  const std::size_t size = static_cast<std::size_t>(length) + kHeaderSize;
  if (n < size) return std::nullopt;
  if (p[8] != '\r' || p[9] != '\n') return refuse(length == 0 ? Refusal::TooShort : Refusal::CrLf);
  Item item{std::nullopt, std::string(p, size)};
  start_ += size;
  if (start_ == buffer_.size()) clear();
  return item;
}

std::optional<Item> StreamReader::expire() {
  if (held() == 0) return std::nullopt;
  return refuse(Refusal::TooShort);
}

void StreamReader::clear() {
  buffer_.clear();
  start_ = 0;
}

}  // namespace frame
