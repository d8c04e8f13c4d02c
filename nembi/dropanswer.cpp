#include "nembi/dropanswer.h"

#include "xbtprofile/profile.h"

namespace nembi {

bool readDataAnswer(const QString& lowered, DataAnswer* answer) {
  if (!lowered.startsWith(QLatin1String("data"))) return false;
  // A DATA answer is one line; the reader refuses one far longer.
  QByteArray line = lowered.mid(4, static_cast<qsizetype>(xbtprofile::kMaxDataLine) + 1).toLatin1();
  const qsizetype end = line.indexOf('\n');
  if (end >= 0) line.truncate(end);
  if (line.endsWith('\r')) line.chop(1);
  const auto row = xbtprofile::ParseDataLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
  if (!row) return false;
  answer->line = row->sample;
  answer->depth = static_cast<float>(row->depth);
  answer->value = static_cast<float>(row->value);
  return true;
}

QString dataLineText(const DataAnswer& a) {
  return QString::asprintf("%4d   %6.1f metres   %6.3f degrees", a.line, static_cast<double>(a.depth),
                           static_cast<double>(a.value));
}

}  // namespace nembi
