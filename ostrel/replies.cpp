#include "ostrel/replies.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string_view trimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

std::string removeSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool scanInt(std::string_view text, std::size_t& pos, int& out, int width) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t end = width > 0 ? std::min(text.size(), i + static_cast<std::size_t>(width)) : text.size();
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  long long value = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') {
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return false;
  if (negative) value = -value;
  out = static_cast<int>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
  pos = i;
  return true;
}

bool scanDouble(std::string_view text, std::size_t& pos, double& out) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  // strtod needs a terminated text: copy the run that can belong to a number.
  std::size_t j = i;
  while (j < text.size() && j - i < 128 && !isBlank(text[j]) && text[j] != '\0') ++j;
  if (j == i) return false;
  const std::string copy(text.substr(i, j - i));
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return false;
  out = value;
  pos = i + static_cast<std::size_t>(end - copy.c_str());
  return true;
}

bool scanWord(std::string_view text, std::size_t& pos, std::string& out, std::size_t maxLength) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !isBlank(text[j]) && text[j] != '\0') ++j;
  if (j == i) return false;
  out.assign(text.substr(i, std::min(j - i, maxLength)));
  pos = j;
  return true;
}

int leadingInt(std::string_view text) {
  std::size_t pos = 0;
  int value = 0;
  return scanInt(text, pos, value) ? value : 0;
}

std::string dropLineEnd(std::string_view reply) {
  if (reply.size() > 1) reply.remove_suffix(2);
  return std::string(reply);
}

std::string firmwareVersion(std::string_view reply) {
  const std::size_t at = reply.find("ersion");
  if (at == std::string_view::npos) return {};
  std::size_t pos = at + 6;
  std::string word;
  scanWord(reply, pos, word, 31);
  return word;
}

int compareVersion(std::string_view version, const char* reference, std::size_t n) {
  // strncmp over the terminated version text, without reading past it.
  const std::size_t refLength = std::strlen(reference);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char a = i < version.size() ? static_cast<unsigned char>(version[i]) : 0;
    const unsigned char b = i < refLength ? static_cast<unsigned char>(reference[i]) : 0;
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

bool prelaunchNumbers(std::string_view reply, double& scale, double& offset) {
  const std::size_t at = reply.find("p4 pass:");
  if (at == std::string_view::npos || reply.size() <= 23) return false;
  if (reply.find('\r', at) == std::string_view::npos) return false;
  std::size_t pos = at + 8;
  double first = 0, second = 0;
  if (!scanDouble(reply, pos, first) || !scanDouble(reply, pos, second)) return false;
  if (!std::isfinite(first) || !std::isfinite(second)) return false;
  scale = first > 100.0 ? first / 10000.0 : first;
  offset = second;
  return true;
}

bool detailsNeedOnlyVersion(std::string_view versionReply) {
  return compareVersion(firmwareVersion(dropLineEnd(versionReply)), "2.01", 5) < 0;
}

bool detailsUnrecognised(std::string_view nameReply) {
  return dropLineEnd(nameReply).find("unrecognised") != std::string::npos;
}

std::string hardwareDetails(const DetailReplies& r, bool firmwareOnly) {
  const std::string version = firmwareVersion(dropLineEnd(r.version));
  std::string text;
  char buffer[4096];
  if (firmwareOnly) {
    std::snprintf(buffer, sizeof buffer, "Hardware = ?.?, s/n = ?, Firmware = %s\r\nCal1 = ?, Cal2 = ?, Cal Date = ?",
                  version.c_str());
    return buffer;
  }
  // Calibration: three numbers, the second and third are Cal1 and Cal2.
  double c[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (double& v : c)
    if (!scanDouble(r.calibration, pos, v)) break;
  // Calibration date: a word, then day, month and two-digit year.
  std::string word;
  int d[3] = {0, 0, 0};
  pos = 0;
  if (scanWord(r.date, pos, word, 31))
    for (int& v : d)
      if (!scanInt(r.date, pos, v, 2)) break;
  char date[96];
  std::snprintf(date, sizeof date, "%s %02d/%02d/20%02d", word.c_str(), d[0], d[1], d[2]);
  const std::string name = dropLineEnd(r.name), model = dropLineEnd(r.model), serial = dropLineEnd(r.serial);
  std::snprintf(buffer, sizeof buffer,
                "Hardware = %s.%s, s/n = %s, Firmware = %s\r\nCal1 = %0.1f, Cal2 = %0.1f, Cal Date = %s",
                name.c_str(), model.c_str(), serial.c_str(), version.c_str(), c[1], c[2], date);
  return buffer;
}

}  // namespace ostrel
