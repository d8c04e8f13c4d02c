#include "ostrel/probedata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "ostrel/replies.h"

namespace ostrel {
namespace {

constexpr std::array<ProbeKind, 13> kProbes{{
    {16, "XSV01", 10, "XSV01 is set up"},
    {17, "XSV02", 11, "XSV02 is set up"},
    {18, "XSV03", 12, "XSV03 is set up"},
    {20, "TB", 0, "TB is set up"},
    {21, "T4", 1, "T4 is set up"},
    {22, "T5", 2, "T5 is set up"},
    {23, "FASTDEEP", 3, "FastDeep is set up"},
    {24, "T6", 4, "T6 is set up"},
    {25, "T7", 5, "T7 is set up"},
    {26, "DEEPBLUE", 6, "DeepBlue is set up"},
    {27, "T10", 7, "T10 is set up"},
    {28, "T11", 8, "T11 is set up"},
    {29, "INTCAL", 9, "InternalCal is set up"},
}};

// Raw value ranges: sound-speed counts of XSV probes, thermistor resistances.
constexpr double kXsvLow = 204.0, kXsvHigh = 241.0;
constexpr double kThermLow = 3100.0, kThermHigh = 18500.0;

std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

double limited(double raw, double low, double high) {
  if (std::isnan(raw)) return low;
  return std::clamp(raw, low, high);
}

}  // namespace

const char* deviceWord(int kind) {
  switch (kind) {
    case kDevicePelio: return "PELIO";
    case kDeviceBanduUsb: return "BANDUUSB";
    case kDeviceBanduNetwork: return "BANDUNETWORK";
    default: return "";
  }
}

const ProbeKind* findProbe(std::string_view name) {
  for (const auto& p : kProbes)
    if (equalsNoCase(name, p.name)) return &p;
  return nullptr;
}

const ProbeKind* probeOfConfiguration(std::uint32_t configuration) {
  for (const auto& p : kProbes)
    if (configuration & (1u << p.bit)) return &p;
  return nullptr;
}

bool isXsvProbe(std::uint32_t configuration) { return (configuration & ((1u << 16) | (1u << 17) | (1u << 18))) != 0; }

SerialGroup serialGroup(int serial) {
  if (serial <= 121) return SerialGroup::S0;
  if ((serial >= 128 && serial <= 199) || serial >= 237) return SerialGroup::S1;
  return SerialGroup::S2;
}

int extraSamples(int serial) {
  switch (serialGroup(serial)) {
    case SerialGroup::S0: return 0;
    case SerialGroup::S1: return 1;
    case SerialGroup::S2: return 2;
  }
  return 0;
}

int numberOfSamples(double b, double a, double zmax, double intervalMs, int serial) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(zmax) || !(intervalMs > 0)) return -1;
  double tmax;
  if (b == 0.0) {
    // No quadratic term: the probe falls at the constant rate A.
    if (a == 0.0) return -1;
    tmax = zmax / a;
  } else {
    double d = a * a - 4.0 * b * zmax;
    if (d < 0) d = 0;  // the formula never reaches zmax: take the turning point
    tmax = (a - std::sqrt(d)) / (2.0 * b);
  }
  const double count = 1.0 + std::floor(tmax * 1000.0 / intervalMs);
  if (!std::isfinite(count) || count < 1.0 || count > kMaxSamples) return -1;
  const int samples = static_cast<int>(count) + extraSamples(serial);
  return samples > kMaxSamples ? -1 : samples;
}

std::string sampleTimeText(int n) {
  const int minutes = n / 600;
  const float seconds = static_cast<float>(n) / 10.0f - 60.0f * static_cast<float>(minutes);
  char text[48];
  std::snprintf(text, sizeof text, "0:%02d:%05.3f", minutes, static_cast<double>(seconds));
  return text;
}

ValueTexts convertRaw(bool xsv, std::string_view line) {
  double raw = 0;
  std::size_t pos = 0;
  const bool number = scanDouble(line, pos, raw);
  ValueTexts out;
  if (xsv) {
    raw = number ? limited(raw, kXsvLow, kXsvHigh) : kXsvLow;
    double v = raw * 6.656 / (1.0 - raw * 0.00003008);
    v = std::floor(25.0 * v) / 25.0;  // whole multiples of 0.04 only
    out.raw = format("%10.3f", raw);
    out.converted = format("%10.2f", v);
  } else {
    raw = number ? limited(raw, kThermLow, kThermHigh) : kThermLow;
    const double l = std::log(raw);
    const double t = 1.0 / (0.001290123 + 0.00023322529 * l + 4.5791293e-7 * l * l + 7.1625593e-8 * l * l * l) - 273.15;
    out.raw = format("%10.1f", raw);
    out.converted = format("%10.3f", t);
  }
  return out;
}

std::vector<std::string> convertDropLine(const ConversionSetup& setup, std::string_view line,
                                         std::string_view receptionTime, int k) {
  const ValueTexts values = convertRaw(isXsvProbe(setup.configuration), line);
  const auto dataLine = [&](int n, std::string_view timeText) {
    const double depth = depthAt(setup.a, setup.b, n * setup.intervalMs / 1000.0);
    char head[64];
    std::snprintf(head, sizeof head, "%4d%10.2f", n, depth);
    std::string out(head);
    out.append(values.converted).append(values.raw).append("  ").append(timeText).append("\r\n");
    return out;
  };
  const auto timeOf = [&](int n) {
    return setup.timestampMode == 1 ? sampleTimeText(n) : std::string(receptionTime);
  };

  std::vector<std::string> out;
  int n = k;
  switch (serialGroup(setup.serial)) {
    case SerialGroup::S1: n = k - 1; break;
    case SerialGroup::S2: n = k - 2; break;
    case SerialGroup::S0:
      n = k + 1;
      // This group's recorders leave out the first sample: the first line
      // stands in for it as well.
      if (k == 1) out.push_back(dataLine(1, timeOf(1)));
      break;
  }
  if (n >= 1) out.push_back(dataLine(n, timeOf(n)));
  return out;
}

std::string coefficientReport(double offset, double scale, double maxDepth, int samples, bool configured,
                              double intervalMs) {
  char tail[96] = "";
  if (configured) std::snprintf(tail, sizeof tail, "\r\nsample interval = %8.2f\r\n", intervalMs);
  char text[512];
  std::snprintf(text, sizeof text,
                "offset = %5.1f,    scale = %8.5f,    max depth = %5.1f,    no of samples = %d%s", offset, scale,
                maxDepth, samples, tail);
  return text;
}

std::vector<std::string> dataChunks(std::string_view text) {
  if (text.empty()) return {std::string()};
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::string_view window = text.substr(p, kMaxChunk);
    // The last line end (CR LF) wholly inside the window, after its first character.
    std::size_t c = 0;
    for (std::size_t i = window.size(); i-- > 1;) {
      if (window[i] == '\r' && i + 1 < window.size() && window[i + 1] == '\n') {
        c = i + 2;
        break;
      }
    }
    if (c == 0) break;
    out.emplace_back(text.substr(p, c));
    p += c;
  }
  return out;
}

}  // namespace ostrel
