// libFuzzer target: random bytes through the report decoders and the CSV
// profile reader. Each must stay within its input and keep its bounds; what
// a decoder accepts must be a report the encoders can write again (levels
// with increasing depths and values within the form's ranges).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "xbtreport/argosform.h"
#include "xbtreport/bathy.h"
#include "xbtreport/profilefile.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void increasing(const std::vector<xbtreport::Sample>& levels) {
  for (std::size_t i = 1; i < levels.size(); ++i) check(levels[i].depth > levels[i - 1].depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;

  xbtreport::Bathy b;
  if (xbtreport::decodeBathy(QString::fromLatin1(bytes), QDate(2026, 12, 12), &b, &error)) {
    check(!b.levels.empty());
    increasing(b.levels);
    xbtreport::Profile p;
    p.samples = b.levels;
    p.launchUtc = b.launchUtc;
    p.hasPosition = true;
    p.latitude = b.latitude;
    p.longitude = b.longitude;
    p.wmoInstrumentCode = b.instrumentCode;
    xbtreport::BathyOptions o;
    o.callSign = b.callSign;
    o.recorderCode = b.recorderCode;
    QString report;
    check(xbtreport::encodeBathy(p, o, &report, nullptr, &error));
    xbtreport::Bathy again;
    check(xbtreport::decodeBathy(report, b.launchUtc.date(), &again, &error));
    check(again.levels.front().depth == b.levels.front().depth && again.levels.back().depth == b.levels.back().depth);
  } else {
    check(!error.isEmpty());
  }

  xbtreport::ArgosForm f;
  if (xbtreport::decodeArgosForm(bytes, &f, &error)) {
    check(!f.levels.empty() && f.levels.size() <= static_cast<std::size_t>(xbtreport::kArgosFormMaxLevels));
    increasing(f.levels);
    xbtreport::Profile p;
    p.samples = f.levels;
    p.launchUtc = f.launchUtc;
    p.hasPosition = f.hasPosition;
    p.latitude = f.latitude;
    p.longitude = f.longitude;
    p.wmoInstrumentCode = f.instrumentCode;
    QByteArray out;
    check(xbtreport::encodeArgosForm(p, f.recorderCode, 0.2, &out, nullptr, &error));
    check(out.size() <= xbtreport::kArgosFormMaxBytes && !out.contains('\0'));
  }

  xbtreport::Profile p;
  if (xbtreport::readProfileCsv(bytes, &p, &error)) {
    check(static_cast<int>(p.samples.size()) <= xbtreport::kMaxProfileSamples);
  }
  return 0;
}
