#include "corvane/core/txdata.h"

#include <algorithm>
#include <climits>

#include "corvane/core/argos.h"

namespace corvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The integer at the start of a text as "%d" reads it, saturating instead of
// overflowing. False when there is none.
bool leadingNumber(std::string_view text, long long& out) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (i == digits) return false;
  value = std::min<long long>(value, INT_MAX);
  out = negative ? -value : value;
  return true;
}

}  // namespace

int ParseTxData(std::string_view payload, TxData& record) {
  if (payload.size() < kMinPayload) return -1;
  const std::string_view header = payload.substr(0, std::min(payload.size(), kHeaderWindow));
  long long lines = 0;
  if (!leadingNumber(header, lines)) return -1;

  const std::size_t end1 = header.find("\r\n");
  if (end1 == std::string_view::npos) return -1;
  const std::size_t labelStart = end1 + 2;
  const std::size_t end2 = header.find("\r\n", labelStart);
  if (end2 == std::string_view::npos || end2 - labelStart > TxData::kMaxLabel) return -1;
  std::string_view position = TxData::kDefaultPosition;
  if (lines >= 3) {
    const std::size_t positionStart = end2 + 2;
    const std::size_t end3 = header.find("\r\n", positionStart);
    if (end3 == std::string_view::npos || end3 - positionStart > TxData::kMaxPosition) return -1;
    position = header.substr(positionStart, end3 - positionStart);
    // A latitude beyond a pole would give a meaningless ARGOS duration.
    const std::optional<int> latitude = positionLatitude(position);
    if (latitude && (*latitude > 90 || *latitude < -90)) return -1;
  }

  // Step over N line ends; each step finds a later CR LF, so a huge N ends
  // at the window's last one.
  std::size_t dataStart = 0;
  for (long long i = 0; i < lines; ++i) {
    const std::size_t end = header.find("\r\n", dataStart);
    if (end == std::string_view::npos) return -1;
    dataStart = end + 2;
  }
  const std::string_view data = payload.substr(dataStart);
  if (data.size() > TxData::kMaxData) return -1;

  record.status = 0;
  record.label.assign(header.substr(labelStart, end2 - labelStart));
  record.position.assign(position);
  record.data.assign(data);
  return 0;
}

}  // namespace corvane
