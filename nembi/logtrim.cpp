#include "nembi/logtrim.h"

namespace nembi {

void appendLogLine(QString* log, const QString& text) {
  if (text.isEmpty()) return;
  QString line = text + QStringLiteral("\r\n");
  if (line.size() > kLogLimit) line = QStringLiteral("Line too long for display");
  while (log->size() + line.size() > kLogLimit) {
    log->remove(0, log->size() + line.size() - kLogKeep);
    // Then the rest of the line cut into, with its CR LF.
    const qsizetype end = log->indexOf(QStringLiteral("\r\n"));
    log->remove(0, end < 0 ? log->size() : end + 2);
  }
  log->append(line);
}

}  // namespace nembi
