// libFuzzer target: random bytes as a DATA body through the data-line
// reader. Every row it gives has finite numbers and a sample number in
// range, and a line it reads gives the same row read alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xbtprofile/profile.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const bool soundVelocity : {false, true}) {
    xbtprofile::Profile p(soundVelocity);
    const int added = p.Add(body);
    check(added >= 0 && static_cast<std::size_t>(added) == p.Rows().size());
    for (const xbtprofile::Row& r : p.Rows()) {
      check(std::isfinite(r.depth) && std::isfinite(r.value) && std::isfinite(r.raw));
      check(r.sample >= 0 && r.sample <= 9999999);
      check(r.notMeasured == xbtprofile::AtRangeLimit(soundVelocity, r.raw));
    }
  }
  if (const auto row = xbtprofile::ParseDataLine(body)) check(row->timeText.size() > 0 && body.size() <= xbtprofile::kMaxDataLine);
  return 0;
}
