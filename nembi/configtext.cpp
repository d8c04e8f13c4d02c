#include "nembi/configtext.h"

#include <cstdio>

#include "xbtprofile/probes.h"

namespace nembi {

QStringList probeShownNames() {
  QStringList names;
  for (const xbtprofile::ProbeInfo& p : xbtprofile::Probes()) names << QLatin1String(p.shownName);
  return names;
}

QString probeSentName(int index) {
  const auto& probes = xbtprofile::Probes();
  if (index < 0 || index >= static_cast<int>(probes.size())) return {};
  return QLatin1String(probes[static_cast<std::size_t>(index)].name);
}

int probeIndex(const QString& sentName) { return static_cast<int>(xbtprofile::ProbeNames().indexOf(sentName)); }

namespace {

// B and A as the Configure text carries them: 5 and 3 decimals, more where
// the value typed needs them (a T11's B, 0.000255), to a float's precision
// (the dialog reads them into floats).
QByteArray coefficientsText(double coeffB, double coeffA) {
  return xbtprofile::CoefficientText(coeffB, 5, true) + ' ' + xbtprofile::CoefficientText(coeffA, 3, true);
}

}  // namespace

QByteArray configureText(const QString& probe, double coeffB, double coeffA, double maxDepth) {
  return "Configure\r\n" + probe.toLatin1() + "  0 204 5 1 9 1224 0 " + coefficientsText(coeffB, coeffA) + ' ' +
         QString::asprintf("%.1f", maxDepth).toLatin1();
}

QString configureLogText(const QString& probe, double coeffB, double coeffA, double maxDepth) {
  const QByteArray b = xbtprofile::CoefficientText(coeffB, 5, true), a = xbtprofile::CoefficientText(coeffA, 3, true);
  return QString::asprintf("P1Config(\"%s\", %s, %s, %.0f)", probe.toLatin1().constData(), b.constData(), a.constData(),
                           maxDepth);
}

QString typedCoefficientText(double value, int minDecimals) {
  return QString::fromLatin1(xbtprofile::CoefficientText(value, minDecimals, true));
}

bool readTypedNumber(const QString& text, float* value) {
  // The edit boxes hold at most 49 characters.
  const QByteArray bytes = text.left(49).toLatin1();
  float v = 0;
  if (std::sscanf(bytes.constData(), "%f", &v) != 1) return false;
  *value = v;
  return true;
}

}  // namespace nembi
