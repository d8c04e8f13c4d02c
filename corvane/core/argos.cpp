#include "corvane/core/argos.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace corvane {

std::uint16_t crc16CcittFalse(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

std::string argosPayload(const TxData& record, std::size_t k, std::uint8_t sequence) {
  std::string payload(kArgosPayload, '\0');
  payload[2] = static_cast<char>(sequence);
  const std::size_t first = k * kArgosDataPerMessage;
  for (std::size_t i = 0; i < kArgosDataPerMessage && first + i < record.data.size(); ++i)
    payload[3 + i] = record.data[first + i];
  const std::uint16_t crc = crc16CcittFalse(std::string_view(payload).substr(2));
  payload[0] = static_cast<char>(crc & 0xFF);
  payload[1] = static_cast<char>(crc >> 8);
  return payload;
}

std::string wildcatFrame(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 4);
  frame += '\x2A';
  frame += '\0';
  frame += static_cast<char>(payload.size());
  frame += payload;
  std::uint8_t check = 0;
  for (const char c : payload) check = static_cast<std::uint8_t>(check + static_cast<std::uint8_t>(c));
  frame += static_cast<char>(check);
  return frame;
}

ArgosMessages BuildArgosMessages(const TxData& record, std::uint8_t& sequence, bool softwareManaged) {
  ArgosMessages out;
  std::string payloads;
  for (std::size_t k = 0; k < kArgosMessages; ++k) {
    const std::string payload = argosPayload(record, k, static_cast<std::uint8_t>(sequence + k));
    if (softwareManaged)
      out.singles[k] = wildcatFrame(payload);
    else
      payloads += payload;
  }
  if (!softwareManaged) out.block = wildcatFrame(payloads);
  sequence = static_cast<std::uint8_t>(sequence + kArgosMessages);
  return out;
}

std::optional<int> positionLatitude(std::string_view position) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < position.size() && (position[i] == ' ' || position[i] == '\t')) ++i;
  };
  blanks();
  bool negative = false;
  if (i < position.size()) {
    const char c = position[i];
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++i;
    } else if (c == 'N' || c == 'n' || c == 'S' || c == 's') {
      ++i;
      blanks();
    }
  }
  const std::size_t digits = i;
  long long value = 0;
  for (; i < position.size() && position[i] >= '0' && position[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (position[i] - '0');
  if (i == digits) return std::nullopt;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

std::uint32_t transmitDuration(int latitude, double period, bool rapidTest) {
  if (rapidTest) return kRapidTestMs;
  const double radians = latitude * std::numbers::pi / 180.0;
  // Only a latitude beyond 90 (which Load refuses) or a period outside 0 to 1
  // could leave the range; they are held in it.
  const double factor = std::clamp(2.0 * std::cos(radians) + 1.0, 0.0, 3.0);
  const auto full = static_cast<std::uint32_t>(factor * 3600000.0);
  return static_cast<std::uint32_t>(full * std::clamp(period, 0.0, 1.0));
}

std::string wildcatMessageInfo(int index) {
  return "Transmitter action: WCmsg" + std::to_string(index) + "_4x32";
}

}  // namespace corvane
