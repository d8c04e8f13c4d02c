#include "ostrel/messages.h"

#include <cmath>
#include <cstdio>

#include "ostrel/replies.h"
#include "xbtclient/wiretexts.h"

namespace ostrel {
namespace {

std::string_view cText(std::string_view s) {
  const auto nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

bool lineIsOneOf(std::string_view line, std::initializer_list<const char*> texts) {
  for (const char* t : texts)
    if (equalsNoCase(line, t)) return true;
  return false;
}

}  // namespace

PreparedContinuation prepareContinuation(std::string_view given) {
  std::string text(cText(given));
  text += "\r\n";
  const std::size_t end = text.find("\r\n");
  PreparedContinuation out;
  out.line = lowerCase(trimLeft(std::string_view(text).substr(0, end)));
  out.params = text.substr(end + 2);
  const std::string& l = out.line;
  if (l.find("set internal config") != std::string::npos) {
    out.kind = Continuation::SetInternalConfig;
  } else if (l.find("hardware query") != std::string::npos) {
    out.kind = Continuation::HardwareQuery;
  } else if (lineIsOneOf(l, {"Configure PELIO XBT", "Configure BANDU XBT", "Configure BANDUUSB XBT",
                             "Configure BANDUNETWORK XBT", "Configure PELIO", "Configure BANDU", "Configure BANDUUSB",
                             "Configure BANDUNETWORK", wire::kConfigure})) {
    out.kind = Continuation::Configure;
  } else if (equalsNoCase(l, wire::kPreloadChecks)) {
    out.kind = Continuation::Preload;
  } else if (equalsNoCase(l, wire::kTestInsertion)) {
    out.kind = Continuation::Insertion;
  } else if (equalsNoCase(l, wire::kPrelaunchChecks)) {
    out.kind = Continuation::Prelaunch;
  } else if (equalsNoCase(l, wire::kCommenceLaunch)) {
    out.kind = Continuation::Launch;
  } else if (equalsNoCase(l, wire::kAbort)) {
    out.kind = Continuation::Abort;
  } else if (equalsNoCase(l, "Xdirect")) {
    out.kind = Continuation::Xdirect;
  } else if (l.compare(0, 6, "direct") == 0) {
    out.kind = Continuation::PassThrough;
  }
  return out;
}

Request classifyRequest(std::string_view given) {
  const std::string_view text = cText(given);
  const std::string_view line = trimLeft(text.substr(0, text.find("\r\n")));
  if (lineIsOneOf(line, {"Request Internal configuration", wire::kRequestInternalConfig})) return Request::InternalConfig;
  if (equalsNoCase(line, wire::kConfigurationQuery)) return Request::ConfigurationQuery;
  if (equalsNoCase(line, wire::kRequestData)) return Request::Data;
  if (equalsNoCase(line, wire::kRequestCoefficients)) return Request::Coefficients;
  if (lineIsOneOf(line, {wire::kSerialNumber, "Serial"})) return Request::SerialNumber;
  return Request::Unknown;
}

TimestampSetting parseTimestampSetting(std::string_view line) {
  const std::string compact = removeSpaces(line);
  TimestampSetting out;
  const std::size_t at = compact.find("timestamp=");
  if (at == std::string::npos) return out;
  out.answer = "Fail internal config setup";
  if (compact.size() >= 50) return out;
  std::string word;
  std::size_t pos = at + 10;
  // The word directly after "=", up to white space or the end.
  if (pos < compact.size() && !isBlank(compact[pos])) scanWord(compact, pos, word, 64);
  if (word.find("sample") != std::string::npos) {
    out.mode = 1;
    out.answer = "Internal config setup, timestamp = sample";
  }
  if (word.find("process") != std::string::npos) {
    out.mode = 0;
    out.answer = "Internal config setup, timestamp = process";
  }
  return out;
}

HardwareQuery parseHardwareQuery(std::string_view line) {
  const std::string compact = removeSpaces(line);
  HardwareQuery out;
  if (compact.size() >= 15 && compact.compare(13, 2, "-b") == 0) {
    out.mode = QueryMode::BanduUsb;
  } else if (compact.size() >= 15 && compact.compare(13, 2, "-n") == 0) {
    out.mode = QueryMode::BanduNetwork;
    const std::string_view head = std::string_view(compact).substr(0, 49);
    constexpr std::string_view prefix = "hardwarequery-n";
    if (head.substr(0, prefix.size()) == prefix) {
      std::size_t pos = prefix.size();
      int part[4];
      int got = 0;
      for (; got < 4; ++got) {
        if (got > 0) {
          if (pos >= head.size() || head[pos] != '.') break;
          ++pos;
        }
        if (!scanInt(head, pos, part[got])) break;
      }
      if (got == 4) {
        for (int& p : part)
          if (p > 255 || p < 0) p = 255;
        char text[32];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
        out.hasAddress = true;
        out.address = text;
      }
    }
  }
  return out;
}

int deviceKindOf(QueryMode mode) {
  switch (mode) {
    case QueryMode::Pelio: return kDevicePelio;
    case QueryMode::BanduUsb: return kDeviceBanduUsb;
    case QueryMode::BanduNetwork: return kDeviceBanduNetwork;
  }
  return 0;
}

bool planConfigure(std::string_view params, int serial, ConfigurePlan& out) {
  params = cText(params);
  if (params.size() >= 121) return false;
  // "%s %d %d %d %d %d %d %d %f %f %f %f": a name, seven integers, four numbers.
  std::size_t pos = 0;
  std::string name;
  int ints[7] = {0, 0, 0, 0, 0, 0, 0};
  double nums[4] = {0, 0, 0, 0};
  const auto scanAll = [&] {
    int fields = 0;
    if (!scanWord(params, pos, name, 120)) return fields;
    ++fields;
    for (int& v : ints) {
      if (!scanInt(params, pos, v)) return fields;
      ++fields;
    }
    for (double& v : nums) {
      if (!scanDouble(params, pos, v)) return fields;
      ++fields;
    }
    return fields;
  };
  const int fields = scanAll();
  if (fields < 11) return false;
  out.probeName = name;
  out.probe = findProbe(name);
  out.probeCode = out.probe ? out.probe->code : ints[0];
  out.fifth = ints[4];
  out.b = nums[0];
  out.a = nums[1];
  out.maxDepth = nums[2] > kMaxDepthLimit ? kMaxDepthLimit : nums[2];
  // The command's fields are fixed-width: values that do not fit would be
  // misread by the recorder.
  if (out.fifth < 0 || out.fifth > 99 || out.probeCode < 0 || out.probeCode > 99) return false;
  out.samples = numberOfSamples(out.b, out.a, out.maxDepth, 100.0, serial);
  if (out.samples < 1) return false;
  char command[32];
  std::snprintf(command, sizeof command, "P1%4.4d%2.2d%2.2d\n\r", out.samples, out.fifth, out.probeCode);
  out.command = command;
  return true;
}

}  // namespace ostrel
