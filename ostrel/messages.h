#pragma once
// Preparing and recognising the texts hosts hand to MessageCONT and
// MessageRQST, and reading their parameters. Pure functions: nothing here
// talks to the recorder.
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel/probedata.h"

namespace ostrel {

enum class Continuation {
  SetInternalConfig,
  HardwareQuery,
  Configure,
  Preload,
  Insertion,
  Prelaunch,
  Launch,
  Abort,
  Xdirect,
  PassThrough,
  Unknown,
};

struct PreparedContinuation {
  Continuation kind = Continuation::Unknown;
  std::string line;    // first line, leading white space removed, lower case
  std::string params;  // everything after the first CR LF (ends with CR LF, or empty)
};

// The text is cut at its first NUL, as a C string.
PreparedContinuation prepareContinuation(std::string_view text);

enum class Request { InternalConfig, ConfigurationQuery, Data, Coefficients, SerialNumber, Unknown };
Request classifyRequest(std::string_view text);

// "set internal config, timestamp = sample|process".
struct TimestampSetting {
  int mode = -1;  // 1 sample, 0 process, -1 unchanged
  std::string answer;
};
TimestampSetting parseTimestampSetting(std::string_view line);

enum class QueryMode { Pelio, BanduUsb, BanduNetwork };
struct HardwareQuery {
  QueryMode mode = QueryMode::Pelio;
  bool hasAddress = false;
  std::string address;  // "%d.%d.%d.%d", each part limited to 0..255
};
HardwareQuery parseHardwareQuery(std::string_view line);
int deviceKindOf(QueryMode mode);

// What a Configure's parameters ask of the recorder.
struct ConfigurePlan {
  std::string probeName;
  const ProbeKind* probe = nullptr;  // null: name not in the probe table
  int probeCode = 0;
  int fifth = 0;  // passed through as the middle field of the command
  double b = 0, a = 0, maxDepth = 0;
  int samples = 0;
  std::string command;  // "P1%4.4d%2.2d%2.2d\n\r"
};
// False when the recorder must not be asked: 121 characters or more, fewer
// than 11 fields, coefficients that give no number of samples, or a fifth
// integer or probe code that does not fit its two digits.
bool planConfigure(std::string_view params, int serial, ConfigurePlan& out);

}  // namespace ostrel
