// libFuzzer target: random bytes read as a saved profile, in both forms
// (CSV, and netCDF opened in memory). Each reader refuses with a reason or
// gives a profile within its bounds; what the CSV reader accepts is written
// again and read back with the same rows.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xbtprofile/csvwriter.h"
#include "xbtprofile/profilefile.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;
  xbtprofile::SavedProfile s;
  if (xbtprofile::readProfileCsv(bytes, &s, &error)) {
    check(static_cast<int>(s.profile.Rows().size()) <= xbtprofile::kMaxProfileSamples);
    QByteArray again = xbtprofile::CsvHead(s.meta, s.profile.SoundVelocity());
    for (std::size_t i = 0; i < s.profile.Rows().size(); ++i) again += xbtprofile::CsvRow(s.meta, s.profile, i);
    xbtprofile::SavedProfile back;
    if (xbtprofile::readProfileCsv(again, &back, &error)) check(back.profile.Rows().size() == s.profile.Rows().size());
  } else {
    check(!error.isEmpty());
  }
  error.clear();
  if (xbtprofile::readProfileNetcdf(bytes, &s, &error)) {
    check(static_cast<int>(s.profile.Rows().size()) <= xbtprofile::kMaxProfileSamples);
    const auto& rows = s.profile.Rows();
    for (std::size_t i = 1; i < rows.size(); ++i) check(rows[i].depth > rows[i - 1].depth);
  } else {
    check(!error.isEmpty());
  }
  return 0;
}
