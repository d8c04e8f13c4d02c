/*
 * Converts a Metadata record to and from an ordered list of (key, text) pairs, and reads the
 * recorder's serial-number answer. Items() renders each field as text, putting "unknown" or "none"
 * where a value is empty or unset. MetadataKeys() takes its key list from a default Metadata's
 * Items(), so the keys and their order are defined in one place. MetadataFromItems() reverses
 * Items(): it trims each text, turns "unknown" back into empty, and keeps a field's default when
 * its text is missing or fails a range check.
 */
#include "xbtprofile/metadata.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace xbtprofile {

// The Recording text is fixed and begins with "partial: ", so MetadataFromItems must test for it
// before the general "partial: " prefix. Recovered drops the colon when there is no reason.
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
  // Reached only by a status value outside the four enumerators; gives an empty text.
  return {};
}

std::vector<std::pair<QString, QString>> Metadata::Items() const {
  // Empty becomes "unknown", which MetadataFromItems' known() maps back to empty. Fields written
  // without it (position_source, probe, fall_rate_source, software) stay empty as they are.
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
  // Zero-padded to three digits, e.g. 2 gives "002" and 52 gives "052". Zero or less gives "none",
  // which fails toInt when read back and so becomes 0.
  m.emplace_back(QStringLiteral("wmo_instrument_code"),
                 wmoCode > 0 ? QStringLiteral("%1").arg(wmoCode, 3, 10, QLatin1Char('0')) : QStringLiteral("none"));
  m.emplace_back(QStringLiteral("fall_rate_equation"), QStringLiteral("z = a t - b t^2 (z metres, t seconds)"));
  m.emplace_back(QStringLiteral("fall_rate_a"), a > 0 ? QString::number(a, 'g', 10) : QStringLiteral("unknown"));
  // B is also shown "unknown" when A is not positive, and MetadataFromItems reads B only after a
  // valid A, so both stay 0 together.
  m.emplace_back(QStringLiteral("fall_rate_b"), a > 0 ? QString::number(b, 'g', 10) : QStringLiteral("unknown"));
  m.emplace_back(QStringLiteral("fall_rate_source"), coefficientsSource);
  // Always a number, "0.0" for zero; the reader turns anything not above 0 back into 0.
  m.emplace_back(QStringLiteral("max_depth_m"), QString::number(maxDepth, 'f', 1));
  m.emplace_back(QStringLiteral("recorder"), orUnknown(recorder));
  m.emplace_back(QStringLiteral("recorder_hardware"), orUnknown(hardware));
  m.emplace_back(QStringLiteral("recorder_serial_number"), orUnknown(serialNumber));
  m.emplace_back(QStringLiteral("recorder_firmware"), orUnknown(firmware));
  m.emplace_back(QStringLiteral("time_stamp_mode"), orUnknown(timeStampMode));
  m.emplace_back(QStringLiteral("software"), software);
  return m;
}

// Built once on the first call. Only the keys of a default record are used, so field values cannot
// change the list.
const std::vector<QString>& MetadataKeys() {
  static const std::vector<QString> keys = [] {
    std::vector<QString> k;
    for (const auto& item : Metadata().Items()) k.push_back(item.first);
    return k;
  }();
  return keys;
}

Metadata MetadataFromItems(const std::map<QString, QString>& items) {
  // A missing key reads as empty; every value is trimmed.
  const auto text = [&](const char* key) {
    const auto it = items.find(QLatin1String(key));
    return it == items.end() ? QString() : it->second.trimmed();
  };
  // Undoes Items()' "unknown" placeholder.
  const auto known = [&](const char* key) {
    const QString v = text(key);
    return v == QLatin1String("unknown") ? QString() : v;
  };
  Metadata m;
  const QString status = text("status");
  // Strips the prefix and trims, e.g. "partial: no signal" gives "no signal".
  const auto reason = [&](const char* prefix) { return status.mid(static_cast<qsizetype>(std::strlen(prefix))).trimmed(); };
  if (status == QLatin1String("complete")) {
    m.status = Status::Complete;
  } else if (status.startsWith(QLatin1String("recovered"))) {
    m.status = Status::Recovered;
    m.statusReason = status.startsWith(QLatin1String("recovered: ")) ? reason("recovered: ") : QString();
  } else if (status == m.StatusText()) {
    m.status = Status::Recording;
  } else if (status.startsWith(QLatin1String("partial: "))) {
    m.status = Status::Partial;
    m.statusReason = reason("partial: ");
  }
  const QString launch = known("launch_time_utc");
  if (!launch.isEmpty()) {
    QDateTime t = QDateTime::fromString(launch, Qt::ISODateWithMs);
    // Tries the millisecond form first, then plain ISO, since a hand-edited file may have either.
    if (!t.isValid()) t = QDateTime::fromString(launch, Qt::ISODate);
    if (t.isValid()) m.launchUtc = t.toUTC();
  }
  bool okLat = false, okLon = false;
  const double lat = known("latitude").toDouble(&okLat);
  const double lon = known("longitude").toDouble(&okLon);
  // Both coordinates must parse and lie within ±90 and ±180, otherwise no position is set; e.g.
  // latitude "91.0" leaves position empty.
  if (okLat && okLon && std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180)
    m.position = Position{lat, lon};
  m.positionSource = text("position_source");
  m.ship = known("ship_call_sign");
  m.cruise = known("cruise");
  m.probe = text("probe");
  m.probeType = known("probe_type");
  bool ok = false;
  const int code = text("wmo_instrument_code").toInt(&ok);
  // Accepts 1 to 999, so "052" gives 52 and "none" gives 0.
  m.wmoCode = ok && code > 0 && code <= 999 ? code : 0;
  const double a = known("fall_rate_a").toDouble(&ok);
  // B is read only when A is a finite positive number, keeping the "a > 0 means an equation" rule
  // that Items() relies on.
  if (ok && std::isfinite(a) && a > 0) {
    m.a = a;
    const double b = known("fall_rate_b").toDouble(&ok);
    if (ok && std::isfinite(b)) m.b = b;
  }
  m.coefficientsSource = text("fall_rate_source");
  const double depth = text("max_depth_m").toDouble(&ok);
  m.maxDepth = ok && std::isfinite(depth) && depth > 0 ? depth : 0;
  m.recorder = known("recorder");
  m.hardware = known("recorder_hardware");
  m.serialNumber = known("recorder_serial_number");
  m.firmware = known("recorder_firmware");
  m.timeStampMode = known("time_stamp_mode");
  m.software = text("software");
  return m;
}

bool ParseSerialAnswer(const QString& answer, QString* hardware, QString* serial, QString* firmware) {
  // Anchored at the start of the answer. Hardware and serial stop at a comma or line end, and
  // firmware stops at the line end, so the "Cal1" lines after CR LF are ignored. On no match the
  // outputs are left untouched.
  static const QRegularExpression re(
      QStringLiteral("^Hardware = ([^,\\r\\n]*), s/n = ([^,\\r\\n]*), Firmware = ([^\\r\\n]*)"));
  const QRegularExpressionMatch m = re.match(answer);
  if (!m.hasMatch()) return false;
  *hardware = m.captured(1).trimmed();
  *serial = m.captured(2).trimmed();
  *firmware = m.captured(3).trimmed();
  return true;
}

}  // namespace xbtprofile
