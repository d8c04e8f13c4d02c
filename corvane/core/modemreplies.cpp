#include "corvane/core/modemreplies.h"

#include <algorithm>
#include <climits>

#include "corvane/core/commandwords.h"
#include "corvane/core/sbd.h"

namespace corvane {
namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "%d" at pos: blanks skipped, an optional sign, digits; saturating.
bool scanInt(std::string_view text, std::size_t& pos, int& out) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (i == digits) return false;
  value = std::min<long long>(value, INT_MAX);
  out = static_cast<int>(negative ? -value : value);
  pos = i;
  return true;
}

// The command as its echo line shows it: without its CR.
std::string_view echoLine(std::string_view command) {
  while (!command.empty() && isLineEnd(command.back())) command.remove_suffix(1);
  return command;
}

}  // namespace

ReplyBuffer::ReplyBuffer(Keep keep, std::size_t capacity) : keep_(keep), capacity_(std::max<std::size_t>(capacity, 1)) {
  bytes_.reserve(capacity_);
}

void ReplyBuffer::clear() {
  bytes_.clear();
  dropped_ = 0;
  skipping_ = false;
}

void ReplyBuffer::append(std::string_view bytes) {
  if (keep_ == Keep::Oldest) {
    const std::size_t take = std::min(bytes.size(), capacity_ - bytes_.size());
    bytes_.append(bytes.substr(0, take));
    dropped_ += bytes.size() - take;
    return;
  }
  if (skipping_) {
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      dropped_ += bytes.size();
      return;
    }
    dropped_ += end + 1;
    bytes.remove_prefix(end + 1);
    skipping_ = false;
  }
  // Whatever cannot stay of a very large piece goes at once.
  if (bytes.size() > capacity_) {
    const std::size_t excess = bytes.size() - capacity_;
    dropped_ += bytes_.size() + excess;
    bytes_.clear();
    skipping_ = !isLineEnd(bytes[excess - 1]);
    bytes.remove_prefix(excess);
    if (skipping_) {
      append(bytes);
      return;
    }
  }
  bytes_.append(bytes);
  if (bytes_.size() <= capacity_) return;
  // Make room up to a line end, so the buffer begins at a line's start.
  const std::size_t excess = bytes_.size() - capacity_;
  std::size_t cut = excess;
  if (!isLineEnd(bytes_[excess - 1])) {
    const std::size_t end = bytes_.find_first_of("\r\n", excess);
    if (end == std::string::npos) {
      dropped_ += bytes_.size();
      bytes_.clear();
      skipping_ = true;
      return;
    }
    cut = end + 1;
  }
  dropped_ += cut;
  bytes_.erase(0, cut);
}

std::vector<std::string_view> resultLines(std::string_view reply, std::string_view command) {
  const std::string_view echo = echoLine(command);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (!isLineEnd(reply[i])) continue;
    const std::string_view line = reply.substr(start, i - start);
    start = i + 1;
    if (trim(line).empty() || (!echo.empty() && equalsNoCase(line, echo))) continue;
    lines.push_back(line);
  }
  return lines;
}

FinalResult finalResult(std::string_view reply, std::string_view command) {
  for (const std::string_view line : resultLines(reply, command)) {
    if (trim(line) == "OK") return FinalResult::Ok;
    if (trim(line) == "ERROR") return FinalResult::Error;
  }
  return FinalResult::None;
}

std::optional<int> statusNumber(std::string_view reply, std::string_view command) {
  for (const std::string_view line : resultLines(reply, command)) {
    const std::string_view t = trim(line);
    std::size_t pos = 0;
    int value = 0;
    if (!t.empty() && t[0] >= '0' && t[0] <= '9' && scanInt(t, pos, value) && pos == t.size()) return value;
  }
  return std::nullopt;
}

bool modelAnswered(std::string_view reply) {
  for (const std::string_view line : resultLines(reply, kCgmm))
    if (line.find("9600 Family SBD Transceiver") != std::string_view::npos) return true;
  return false;
}

bool sbdwbReady(std::string_view reply, std::string_view command) {
  for (const std::string_view line : resultLines(reply, command))
    if (trim(line) == "READY") return true;
  return false;
}

std::optional<int> signalQuality(std::string_view reply) {
  for (const std::string_view line : resultLines(reply, kCsq)) {
    const std::size_t at = line.find("+CSQ:");
    if (at == std::string_view::npos) continue;
    std::size_t pos = at + 5;
    int value = 0;
    if (scanInt(line, pos, value)) return value;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string_view> sbdiLine(std::string_view reply) {
  for (const std::string_view line : resultLines(reply, kSbdi)) {
    const std::size_t at = line.find("+SBDI:");
    if (at != std::string_view::npos) return line.substr(at);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SbdiFields> sbdiFields(std::string_view reply) {
  for (const std::string_view line : resultLines(reply, kSbdi)) {
    const std::size_t at = line.find("+SBDI:");
    if (at == std::string_view::npos) continue;
    int v[6] = {};
    std::size_t pos = at + 6;
    bool ok = true;
    for (int k = 0; k < 6 && ok; ++k) {
      if (k > 0) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        ok = pos < line.size() && line[pos] == ',';
        ++pos;
      }
      ok = ok && scanInt(line, pos, v[k]);
    }
    if (ok) return SbdiFields{v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  return std::nullopt;
}

std::string sbdiReport(std::string_view reply) {
  const auto line = sbdiLine(reply);
  return line ? std::string(trim(*line)) : std::string("AT+SBDI = NO REPLY");
}

MtMessage readMtMessage(std::string_view bytes) {
  MtMessage m;
  // The end of the session's reply ("\r\nOK\r\n", or its tail) may still
  // arrive after the port was purged for this command. None of its bytes
  // can begin the reply: the echo begins with 'A', and the length field's
  // high byte is 0 or 1 (a message holds at most 270 bytes).
  while (!bytes.empty() && std::string_view("\r\nOKok").find(bytes.front()) != std::string_view::npos)
    bytes.remove_prefix(1);
  const std::string_view echo = kSbdrb;
  const std::string_view head = bytes.substr(0, std::min(bytes.size(), echo.size()));
  if (equalsNoCase(head, echo.substr(0, head.size()))) {
    // The echo, or the start of it: the length field comes after it.
    if (head.size() < echo.size()) return m;
    bytes.remove_prefix(echo.size());
  }
  if (bytes.size() < 2) return m;
  m.length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) << 8 |
             static_cast<unsigned char>(bytes[1]);
  if (m.length > kMaxMtMessage) {
    m.state = MtMessage::State::TooLong;
    return m;
  }
  if (bytes.size() < 2 + m.length + 2) return m;
  m.data.assign(bytes.substr(2, m.length));
  const std::uint16_t sum = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 + m.length]) << 8 |
                                                       static_cast<unsigned char>(bytes[3 + m.length]));
  m.state = sum == sbdChecksum(m.data) ? MtMessage::State::Complete : MtMessage::State::BadChecksum;
  return m;
}

}  // namespace corvane
