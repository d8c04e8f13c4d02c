#include "metadata.h"

#include <QRegularExpression>

namespace xbtdrop {

QString Metadata::StatusText() const {
  switch (status) {
    case Status::Recording:
      return QStringLiteral("partial: recording (the drop had not ended when this was written)");
    case Status::Complete:
      return QStringLiteral("complete");
    case Status::Partial:
      return QStringLiteral("partial: %1").arg(statusReason);
    case Status::Recovered:
      return statusReason.isEmpty() ? QStringLiteral("recovered") : QStringLiteral("recovered: %1").arg(statusReason);
  }
  return {};
}

std::vector<std::pair<QString, QString>> Metadata::Items() const {
  const auto orUnknown = [](const QString& s) { return s.isEmpty() ? QStringLiteral("unknown") : s; };
  std::vector<std::pair<QString, QString>> m;
  m.emplace_back(QStringLiteral("status"), StatusText());
  m.emplace_back(QStringLiteral("launch_time_utc"),
                 launchUtc.isValid() ? launchUtc.toString(Qt::ISODateWithMs) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("latitude"), position ? QString::number(position->latitude, 'f', 6) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("longitude"), position ? QString::number(position->longitude, 'f', 6) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("position_source"), positionSource);
  m.emplace_back(QStringLiteral("ship_call_sign"), orUnknown(ship));
  m.emplace_back(QStringLiteral("cruise"), orUnknown(cruise));
  m.emplace_back(QStringLiteral("probe"), probe);
  m.emplace_back(QStringLiteral("probe_type"), orUnknown(probeType));
  m.emplace_back(QStringLiteral("wmo_instrument_code"),
                 wmoCode > 0 ? QStringLiteral("%1").arg(wmoCode, 3, 10, QLatin1Char('0')) : QStringLiteral("none"));
  m.emplace_back(QStringLiteral("fall_rate_equation"), QStringLiteral("z = a t - b t^2 (z metres, t seconds)"));
  m.emplace_back(QStringLiteral("fall_rate_a"), a > 0 ? QString::number(a, 'g', 10) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("fall_rate_b"), a > 0 ? QString::number(b, 'g', 10) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("fall_rate_source"), coefficientsSource);
  m.emplace_back(QStringLiteral("max_depth_m"), QString::number(maxDepth, 'f', 1));
  m.emplace_back(QStringLiteral("recorder"), orUnknown(recorder));
  m.emplace_back(QStringLiteral("recorder_hardware"), orUnknown(hardware));
  m.emplace_back(QStringLiteral("recorder_serial_number"), orUnknown(serialNumber));
  m.emplace_back(QStringLiteral("recorder_firmware"), orUnknown(firmware));
  m.emplace_back(QStringLiteral("time_stamp_mode"), orUnknown(timeStampMode));
  m.emplace_back(QStringLiteral("software"), software);
  return m;
}

bool ParseSerialAnswer(const QString& answer, QString* hardware, QString* serial, QString* firmware) {
  static const QRegularExpression re(
      QStringLiteral("^Hardware = ([^,\\r\\n]*), s/n = ([^,\\r\\n]*), Firmware = ([^\\r\\n]*)"));
  const QRegularExpressionMatch m = re.match(answer);
  if (!m.hasMatch()) return false;
  *hardware = m.captured(1).trimmed();
  *serial = m.captured(2).trimmed();
  *firmware = m.captured(3).trimmed();
  return true;
}

}  // namespace xbtdrop
