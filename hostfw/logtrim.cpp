#include "hostfw/logtrim.h"

#include <algorithm>

namespace hostfw {

qsizetype LogCutLength(QStringView log, qsizetype incoming) {
  qsizetype cut = 0;
  qsizetype remaining = log.size();
  while (incoming + remaining > kLogLimit) {
    const qsizetype first = std::min(incoming + remaining - kLogKeep, remaining);
    const qsizetype lineEnd = log.indexOf(u"\r\n", cut + first);
    cut = lineEnd < 0 ? log.size() : lineEnd + 2;
    remaining = log.size() - cut;
  }
  return cut;
}

QString LogLine(const QString& text) {
  QString line = text + QStringLiteral("\r\n");
  if (line.size() > kLogLimit) line = QStringLiteral("Line too long for display\r\n");
  return line;
}

qsizetype AppendLogLine(QString& log, const QString& text) {
  const QString line = LogLine(text);
  const qsizetype cut = LogCutLength(log, line.size());
  log.remove(0, cut);
  log.append(line);
  return cut;
}

}  // namespace hostfw
