#include "nembi/configtext.h"

#include <cstdio>

namespace nembi {

QStringList probeShownNames() {
  return {QStringLiteral("TESTBOX"), QStringLiteral("T4"),       QStringLiteral("T5"),
          QStringLiteral("FASTDEEP"), QStringLiteral("T6"),      QStringLiteral("T7"),
          QStringLiteral("DEEPBLUE"), QStringLiteral("T10"),     QStringLiteral("T11")};
}

QString probeSentName(int index) {
  if (index < 0 || index >= kProbeTypes) return {};
  return index == 0 ? QStringLiteral("TB") : probeShownNames().at(index);
}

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
