#include "profile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace xbtdrop {

std::optional<Row> ParseDataLine(std::string_view line) {
  const QStringList f = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (f.size() != 5) return std::nullopt;
  Row r;
  bool ok[4] = {false, false, false, false};
  r.sample = f[0].toInt(&ok[0]);
  r.depth = f[1].toDouble(&ok[1]);
  r.value = f[2].toDouble(&ok[2]);
  f[3].toDouble(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
  r.depthText = f[1];
  r.valueText = f[2];
  r.rawText = f[3];
  r.timeText = f[4];
  return r;
}

int Profile::Add(std::string_view body) {
  int added = 0;
  while (!body.empty()) {
    const std::size_t end = body.find("\r\n");
    const std::string_view line = body.substr(0, end);
    if (auto row = ParseDataLine(line)) {
      rows_.push_back(*row);
      ++added;
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 2);
  }
  return added;
}

double Profile::MaxDepth() const {
  double d = 0;
  for (const Row& r : rows_) d = std::max(d, r.depth);
  return d;
}

QString Profile::Header() const {
  return soundVelocity_ ? QStringLiteral("depth_m,sound_velocity_m_s,raw_count,time")
                        : QStringLiteral("depth_m,temperature_C,resistance_ohm,time");
}

bool Profile::Write(const QString& path, QString* error) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  QByteArray text = Header().toLatin1() + '\n';
  for (const Row& r : rows_)
    text += (r.depthText + QLatin1Char(',') + r.valueText + QLatin1Char(',') + r.rawText + QLatin1Char(',') +
             r.timeText + QLatin1Char('\n')).toLatin1();
  if (file.write(text) != text.size() || !file.commit()) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace xbtdrop
