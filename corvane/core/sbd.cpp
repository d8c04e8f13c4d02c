#include "corvane/core/sbd.h"

#include <algorithm>

namespace corvane {

std::vector<SbdMessage> SplitSbd(const TxData& record, std::uint16_t& sequence, bool ascii) {
  sequence = static_cast<std::uint16_t>(sequence + 1);
  const std::string_view data = record.data;
  std::vector<SbdMessage> messages;
  if ((ascii && data.empty()) || data.size() > TxData::kMaxData) return messages;
  const std::size_t size = ascii ? kMaxSbdMessage : kMaxSbdMessage - kSbdHeader;
  // Written as (L + size - 1) / size with one part at least: (L - 1) / size + 1
  // for L of 1 or more, and one header-only part for an empty record.
  const std::size_t parts = data.empty() ? 1 : (data.size() - 1) / size + 1;
  messages.reserve(parts);
  for (std::size_t k = 1; k <= parts; ++k) {
    SbdMessage m;
    if (!ascii) {
      m.bytes.push_back(static_cast<char>(sequence & 0xFF));
      m.bytes.push_back(static_cast<char>(sequence >> 8));
      m.bytes.push_back(static_cast<char>(k));
      m.bytes.push_back(static_cast<char>(parts));
      m.bytes.push_back('\0');
    }
    const std::size_t from = (k - 1) * size;
    m.bytes.append(data.substr(from, std::min(size, data.size() - from)));
    messages.push_back(std::move(m));
  }
  return messages;
}

std::uint16_t sbdChecksum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string sbdwbFrame(std::string_view message) {
  const std::uint16_t sum = sbdChecksum(message);
  std::string out(message);
  out.push_back(static_cast<char>(sum >> 8));
  out.push_back(static_cast<char>(sum & 0xFF));
  return out;
}

std::string sbdwbCommand(std::size_t n) { return "AT+SBDWB=" + std::to_string(n) + "\r"; }

}  // namespace corvane
