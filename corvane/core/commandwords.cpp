#include "corvane/core/commandwords.h"

#include <algorithm>

namespace corvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper(x) == upper(y);
         });
}

std::string_view commandWindow(std::string_view body) {
  const std::string_view window = body.substr(0, std::min(body.size(), kCommandWindow));
  std::size_t i = 0;
  while (i < window.size() && static_cast<unsigned char>(window[i]) < 128 && window[i] != '\0') ++i;
  return window.substr(0, i);
}

std::array<std::string, 3> commandWords(std::string_view body) {
  const std::string_view window = commandWindow(body);
  std::array<std::string, 3> words;
  std::size_t i = 0;
  for (std::string& word : words) {
    while (i < window.size() && isBlank(window[i])) ++i;
    const std::size_t start = i;
    while (i < window.size() && !isBlank(window[i])) ++i;
    word.assign(window.substr(start, std::min(i - start, kMaxWord)));
  }
  return words;
}

std::string_view loadPayload(std::string_view body) {
  const std::string_view window = commandWindow(body);
  std::string upperCopy(window);
  std::transform(upperCopy.begin(), upperCopy.end(), upperCopy.begin(), upper);
  const std::size_t load = upperCopy.find("LOAD");
  if (load == std::string::npos) return body;
  const std::size_t lineFeed = upperCopy.find('\n', load);
  if (lineFeed == std::string::npos) return body;
  return body.substr(lineFeed + 1);
}

Command contCommand(const std::array<std::string, 3>& w) {
  if (equalsNoCase(w[0], "HardwareQuery")) return Command::HardwareQuery;
  if (equalsNoCase(w[0], "Configure") || equalsNoCase(w[0], "Config")) return Command::Configure;
  if (equalsNoCase(w[0], "Load")) return Command::Load;
  if (equalsNoCase(w[0], "Transmit") && equalsNoCase(w[1], "current")) return Command::TransmitCurrent;
  if (equalsNoCase(w[0], "Transmit") && equalsNoCase(w[1], "next")) return Command::TransmitNext;
  if (equalsNoCase(w[0], "Stop")) return Command::Stop;
  if (equalsNoCase(w[0], "Clear")) return Command::Clear;
  if (equalsNoCase(w[0], "Abort")) return Command::Abort;
  if (equalsNoCase(w[0], "Shutdown")) return Command::Shutdown;
  if (equalsNoCase(w[0], "SBD")) return Command::SbdCheck;
  return Command::UnknownMessage;
}

Queries rqstQueries(const std::array<std::string, 3>& w) {
  Queries q;
  q.configuration = (equalsNoCase(w[0], "Configuration") || equalsNoCase(w[0], "Config")) && equalsNoCase(w[1], "query");
  q.status = (equalsNoCase(w[0], "Transmission") && equalsNoCase(w[1], "status")) || equalsNoCase(w[0], "status");
  return q;
}

}  // namespace corvane
