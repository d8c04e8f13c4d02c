#include "corvane/core/statustext.h"

namespace corvane {
namespace {

constexpr std::size_t kMaxText = kStatusBuffer - 1;
// Room kept for "\r\n... and N more" (15 characters and up to 20 digits)
// while labels may still follow.
constexpr std::size_t kMarkerRoom = 35;

std::string_view cText(std::string_view s) {
  const std::size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

std::string GetStatusText(std::span<const StatusEntry> oldestFirst) {
  if (oldestFirst.empty()) return std::string(kNoTransmit);
  std::string text;
  const StatusEntry& oldest = oldestFirst.front();
  // A label holds at most 48 characters, so the first record always fits.
  if (oldest.status == 1)
    text.append("Transmit in progress:\r\n").append(cText(oldest.label)).append("\r\nQueued:");
  else
    text.append("Transmit in progress:\r\nQueued:\r\n").append(cText(oldest.label));
  for (std::size_t i = 1; i < oldestFirst.size(); ++i) {
    const std::string_view label = cText(oldestFirst[i].label);
    const bool last = i + 1 == oldestFirst.size();
    if (text.size() + 2 + label.size() + (last ? 0 : kMarkerRoom) > kMaxText) {
      text.append("\r\n... and ").append(std::to_string(oldestFirst.size() - i)).append(" more");
      break;
    }
    text.append("\r\n").append(label);
  }
  return text;
}

std::string finishedPart(std::string_view statusText) {
  const std::size_t queued = statusText.find("\r\nQueued");
  if (queued == std::string_view::npos) return {};
  const std::string_view head = statusText.substr(0, queued);
  return head.size() > 21 ? std::string(head.substr(21)) : std::string();
}

std::string reportFinishedText(std::string_view finished, std::string_view statusText) {
  std::string text("Transmit finished:");
  text.append(finished).append("\r\n").append(statusText);
  return text;
}

}  // namespace corvane
