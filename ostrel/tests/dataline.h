#pragma once
// Reading a DATA line back into its fields, for the drop tests.
#include <cmath>
#include <cstdio>
#include <string>

namespace ostrel_test {

struct DataLine {
  int n = 0;
  double depth = 0, value = 0, raw = 0;
  std::string time;
  bool ok = false;
};

// "%4d%10.2f%10.3f%10.1f  %s\r\n": fixed columns, then two blanks and the time.
inline DataLine parseDataLine(const std::string& text) {
  DataLine d;
  if (text.size() < 38 || text.compare(text.size() - 2, 2, "\r\n") != 0 || text.compare(34, 2, "  ") != 0) return d;
  d.n = std::stoi(text.substr(0, 4));
  d.depth = std::stod(text.substr(4, 10));
  d.value = std::stod(text.substr(14, 10));
  d.raw = std::stod(text.substr(24, 10));
  d.time = text.substr(36, text.size() - 38);
  d.ok = true;
  return d;
}

// DATA lines of a T5 drop to zmax (A 6.691, B 0.00225): 1 + floor(10 tmax)
// with tmax the time the probe reaches zmax.
inline int dataLinesTo(double zmax) {
  const double a = 6.691, b = 0.00225;
  return 1 + static_cast<int>(std::floor(10 * (a - std::sqrt(a * a - 4 * b * zmax)) / (2 * b)));
}

inline std::string sampleTime(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "0:%02d:%05.3f", n / 600, n / 10.0 - 60.0 * (n / 600));
  return text;
}

}  // namespace ostrel_test
