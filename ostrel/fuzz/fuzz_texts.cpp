// libFuzzer target: random texts through the continuation and request
// dispatcher's parsing, the recorder reply parsers, the drop line splitting,
// classification and conversion, and the "Request data" chunking. Each must stay within its
// input and give bounded, well-formed results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "ostrel/messages.h"
#include "ostrel/probedata.h"
#include "ostrel/replies.h"
#include "ostrel/worker.h"

using namespace ostrel;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Cuts the input into n parts at '|' bytes.
std::vector<std::string> parts(std::string_view text, std::size_t n) {
  std::vector<std::string> out(n);
  std::size_t i = 0;
  for (char c : text) {
    if (c == '|' && i + 1 < n) ++i;
    else out[i].push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      const PreparedContinuation c = prepareContinuation(text);
      check(c.line.find("\r\n") == std::string::npos);
      if (c.kind == Continuation::SetInternalConfig) {
        const TimestampSetting t = parseTimestampSetting(c.line);
        check(t.mode >= -1 && t.mode <= 1);
      }
      if (c.kind == Continuation::HardwareQuery) {
        const HardwareQuery q = parseHardwareQuery(c.line);
        check(!q.hasAddress || q.address.size() <= 15);
      }
      ConfigurePlan plan;
      if (planConfigure(c.params, static_cast<int>(size), plan)) {
        check(plan.command.size() == 12);
        check(plan.samples >= 1 && plan.samples <= kMaxSamples);
      }
      classifyRequest(text);
      break;
    }
    case 1: {
      double scale = 0, offset = 0;
      prelaunchNumbers(text, scale, offset);
      check(firmwareVersion(text).size() <= 31);
      leadingInt(text);
      break;
    }
    case 2: {
      const auto p = parts(text, 6);
      const DetailReplies r{p[0], p[1], p[2], p[3], p[4], p[5]};
      check(hardwareDetails(r, detailsNeedOnlyVersion(r.version)).size() < 9992);
      break;
    }
    case 3: {
      std::string buffer(text);
      std::deque<std::string> lines;
      CXBTusbdac::splitLines(buffer, lines);
      check(buffer.find('\n') == std::string::npos);
      ConversionSetup setup;
      setup.configuration = size % 2 ? (1u << 16) : (1u << 22);
      setup.serial = static_cast<int>(data[0]) + 60;
      setup.a = 6.691;
      setup.b = 0.00225;
      int k = 0;
      for (const auto& line : lines) {
        check(line.size() <= CXBTusbdac::kMaxLine);
        std::string kept;
        if (CXBTusbdac::classifyDropLine(line, &kept) != CXBTusbdac::Take::Data) continue;
        check(kept.size() <= line.size());
        for (const auto& d : convertDropLine(setup, kept, "12:00:00.000", ++k)) check(d.size() < 80);
      }
      break;
    }
    case 4: {
      std::size_t total = 0;
      for (const auto& chunk : dataChunks(text)) {
        check(chunk.size() <= kMaxChunk);
        total += chunk.size();
      }
      check(total <= text.size());
      break;
    }
    case 5: {
      const auto p = parts(text, 4);
      const double b = std::strtod(p[0].c_str(), nullptr), a = std::strtod(p[1].c_str(), nullptr);
      const double z = std::strtod(p[2].c_str(), nullptr);
      const int n = numberOfSamples(b, a, z, 100.0, leadingInt(p[3]));
      check(n == -1 || (n >= 1 && n <= kMaxSamples));
      break;
    }
  }
  return 0;
}
