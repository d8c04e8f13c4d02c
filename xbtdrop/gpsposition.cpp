#include "gpsposition.h"

#include <gps.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/timing.h"

namespace xbtdrop {

std::optional<Position> ReadGpsdPosition(const QString& host, const QString& port, int ms, QString* why) {
  gps_data_t data{};
  const QByteArray h = host.toLocal8Bit(), p = port.toLocal8Bit();
  if (gps_open(h.constData(), p.constData(), &data) != 0) {
    *why = QStringLiteral("no gpsd at %1:%2 (%3)").arg(host, port, QString::fromLocal8Bit(gps_errstr(errno)));
    return std::nullopt;
  }
  gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
  const std::uint64_t end = plat::tickMs() + static_cast<std::uint64_t>(ms);
  std::optional<Position> found;
  *why = QStringLiteral("gpsd at %1:%2 reported no fix within %3 s").arg(host, port).arg(ms / 1000.0);
  while (!found) {
    const std::uint64_t now = plat::tickMs();
    if (now >= end) break;
    if (!gps_waiting(&data, static_cast<int>(std::min<std::uint64_t>(end - now, 500) * 1000))) continue;
    if (gps_read(&data, nullptr, 0) < 0) {
      *why = QStringLiteral("gpsd at %1:%2 closed the connection").arg(host, port);
      break;
    }
    if (data.fix.mode >= MODE_2D && std::isfinite(data.fix.latitude) && std::isfinite(data.fix.longitude))
      found = Position{data.fix.latitude, data.fix.longitude};
  }
  gps_stream(&data, WATCH_DISABLE, nullptr);
  gps_close(&data);
  return found;
}

}  // namespace xbtdrop
