#include "nembi/dropanswer.h"

#include <cstdio>

namespace nembi {

bool readDataAnswer(const QString& lowered, DataAnswer* answer) {
  // A DATA answer is one line; anything far longer is no data line.
  const QByteArray bytes = lowered.left(200).toLatin1();
  DataAnswer a;
  if (std::sscanf(bytes.constData(), "data%d %f %f", &a.line, &a.depth, &a.value) != 3) return false;
  *answer = a;
  return true;
}

QString dataLineText(const DataAnswer& a) {
  return QString::asprintf("%4d   %6.1f metres   %6.3f degrees", a.line, static_cast<double>(a.depth),
                           static_cast<double>(a.value));
}

}  // namespace nembi
