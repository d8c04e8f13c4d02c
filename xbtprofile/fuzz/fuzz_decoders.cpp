// libFuzzer target: random bytes through the report decoders (BATHY and the
// compact ARGOS form). Each must stay within its input and keep its bounds;
// what a decoder accepts must be a report the encoders can write again
// (levels with increasing depths and values within the form's ranges).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void increasing(const std::vector<xbtprofile::Level>& levels) {
  for (std::size_t i = 1; i < levels.size(); ++i) check(levels[i].depth > levels[i - 1].depth);
}

// The levels as a profile's rows, for the encoders.
xbtprofile::Profile rowsOf(const std::vector<xbtprofile::Level>& levels) {
  xbtprofile::Profile p(false);
  int n = 0;
  for (const xbtprofile::Level& l : levels) {
    xbtprofile::Row r;
    r.sample = ++n;
    r.depth = l.depth;
    r.value = l.temperature;
    p.Append(r);
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;

  xbtprofile::Bathy b;
  if (xbtprofile::decodeBathy(QString::fromLatin1(bytes), QDate(2026, 12, 12), &b, &error)) {
    check(!b.levels.empty());
    increasing(b.levels);
    xbtprofile::Metadata m;
    m.launchUtc = b.launchUtc;
    m.position = xbtprofile::Position{b.latitude, b.longitude};
    m.wmoCode = b.instrumentCode > 0 ? b.instrumentCode : 0;
    xbtprofile::BathyOptions o;
    o.callSign = b.callSign;
    o.recorderCode = b.recorderCode;
    QString report;
    check(xbtprofile::encodeBathy(m, rowsOf(b.levels), o, &report, nullptr, &error));
    xbtprofile::Bathy again;
    check(xbtprofile::decodeBathy(report, b.launchUtc.date(), &again, &error));
    check(again.levels.front().depth == b.levels.front().depth && again.levels.back().depth == b.levels.back().depth);
  } else {
    check(!error.isEmpty());
  }

  xbtprofile::ArgosForm f;
  if (xbtprofile::decodeArgosForm(bytes, &f, &error)) {
    check(!f.levels.empty() && f.levels.size() <= static_cast<std::size_t>(xbtprofile::kArgosFormMaxLevels));
    increasing(f.levels);
    xbtprofile::Metadata m;
    m.launchUtc = f.launchUtc;
    if (f.hasPosition) m.position = xbtprofile::Position{f.latitude, f.longitude};
    m.wmoCode = f.instrumentCode > 0 ? f.instrumentCode : 0;
    QByteArray out;
    check(xbtprofile::encodeArgosForm(m, rowsOf(f.levels), f.recorderCode, 0.2, &out, nullptr, &error));
    check(out.size() <= xbtprofile::kArgosFormMaxBytes && !out.contains('\0'));
  }
  return 0;
}
