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

QByteArray configureText(const QString& probe, double coeffB, double coeffA, double maxDepth) {
  return "Configure\r\n" + probe.toLatin1() + "  0 204 5 1 9 1224 0 " +
         QString::asprintf("%.5f %.3f %.1f", coeffB, coeffA, maxDepth).toLatin1();
}

QString configureLogText(const QString& probe, double coeffB, double coeffA, double maxDepth) {
  return QString::asprintf("P1Config(\"%s\", %.5f, %.3f, %.0f)", probe.toLatin1().constData(), coeffB, coeffA, maxDepth);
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
