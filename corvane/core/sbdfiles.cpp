#include "corvane/core/sbdfiles.h"

#include <chrono>
#include <cstdio>

namespace corvane {

std::string sbdFileName(int mtmsn) {
  char name[32];
  std::snprintf(name, sizeof name, "%.6d.sbd", mtmsn);
  return name;
}

std::string sbdFileContent(std::string_view message) {
  std::string bytes(message);
  bytes.push_back('\0');
  return bytes;
}

std::string sbdLogLine(std::int64_t unixMs, std::string_view text) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds{unixMs}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{moment - day};
  // File time: 100-ns units since 1601-01-01, which is 11644473600 s before 1970.
  const std::uint64_t fileTime =
      static_cast<std::uint64_t>(unixMs + INT64_C(11644473600000)) * UINT64_C(10000);
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // The log's "%0.2d" and "%0.8X" fields, written as the same zero-padded
  // fields the compiler does not warn about.
  char head[96];
  std::snprintf(head, sizeof head, "%d/%d/%d %02d:%02d:%02d.%03d  %08X%08X  ",
                static_cast<int>(static_cast<unsigned>(date.day())),
                static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()),
                static_cast<unsigned>(fileTime >> 32), static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
  std::string line(head);
  line.append(text).append("\r\n");
  return line;
}

std::string oldLogName(std::string_view logName) {
  std::string name(logName);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name[dot - 1] == '0') name[dot - 1] = '1';
  return name;
}

}  // namespace corvane
