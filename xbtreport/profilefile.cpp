#include "profilefile.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <map>
#include <netcdf.h>

namespace xbtreport {
namespace {

using Items = std::map<QString, QString>;

QString known(const Items& items, const char* key) {
  const auto it = items.find(QLatin1String(key));
  if (it == items.end()) return {};
  const QString v = it->second.trimmed();
  return v == QLatin1String("unknown") ? QString() : v;
}

// The metadata items both forms share (the "# key: value" lines of the CSV
// form, the global attributes of the netCDF form).
void fillFromItems(const Items& items, Profile* p) {
  p->status = known(items, "status");
  const QString launch = known(items, "launch_time_utc");
  if (!launch.isEmpty()) {
    QDateTime t = QDateTime::fromString(launch, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(launch, Qt::ISODate);
    if (t.isValid()) p->launchUtc = t.toUTC();
  }
  bool okLat = false, okLon = false;
  const double lat = known(items, "latitude").toDouble(&okLat);
  const double lon = known(items, "longitude").toDouble(&okLon);
  if (okLat && okLon && std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180) {
    p->hasPosition = true;
    p->latitude = lat;
    p->longitude = lon;
  }
  p->callSign = known(items, "ship_call_sign");
  p->cruise = known(items, "cruise");
  p->probe = known(items, "probe");
  bool okCode = false;
  const int code = known(items, "wmo_instrument_code").toInt(&okCode);
  p->wmoInstrumentCode = okCode && code >= 0 && code <= 999 ? code : -1;
  bool okDepth = false;
  const double depth = known(items, "max_depth_m").toDouble(&okDepth);
  p->maxDepth = okDepth && std::isfinite(depth) && depth > 0 ? depth : 0;
}

bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e6; }

// netCDF's classic, 64-bit offset, CDF-5 and HDF5-based files.
bool looksLikeNetcdf(const QByteArray& head) {
  return (head.startsWith("CDF") && head.size() >= 4 && (head[3] == 1 || head[3] == 2 || head[3] == 5)) ||
         head.startsWith("\x89HDF\r\n\x1a\n");
}

QString ncText(int ncid, int var, const char* name) {
  nc_type type = NC_NAT;
  size_t len = 0;
  if (nc_inq_att(ncid, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len > 4096) return {};
  QByteArray v(static_cast<qsizetype>(len), '\0');
  if (len > 0 && nc_get_att_text(ncid, var, name, v.data()) != NC_NOERR) return {};
  return QString::fromUtf8(v);
}

bool ncDoubles(int ncid, const char* name, size_t n, std::vector<double>* out) {
  int var = -1, ndims = 0;
  if (nc_inq_varid(ncid, name, &var) != NC_NOERR || nc_inq_varndims(ncid, var, &ndims) != NC_NOERR || ndims != 1)
    return false;
  int dim = -1;
  size_t len = 0;
  if (nc_inq_vardimid(ncid, var, &dim) != NC_NOERR || nc_inq_dimlen(ncid, dim, &len) != NC_NOERR || len != n)
    return false;
  out->assign(n, 0.0);
  return n == 0 || nc_get_var_double(ncid, var, out->data()) == NC_NOERR;
}

bool readNetcdf(const QString& path, Profile* out, QString* error) {
  int ncid = -1;
  const int opened = nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &ncid);
  if (opened != NC_NOERR) {
    *error = QStringLiteral("%1: not a readable netCDF file (%2)").arg(path, QString::fromLatin1(nc_strerror(opened)));
    return false;
  }
  struct Closer {
    int id;
    ~Closer() { nc_close(id); }
  } closer{ncid};

  Items items;
  for (const char* key : {"status", "launch_time_utc", "latitude", "longitude", "ship_call_sign", "cruise", "probe",
                          "wmo_instrument_code", "max_depth_m"})
    items[QLatin1String(key)] = ncText(ncid, NC_GLOBAL, key);
  if (ncText(ncid, NC_GLOBAL, "featureType") != QLatin1String("profile")) {
    *error = QStringLiteral("%1: a netCDF file, but not a profile (no featureType \"profile\")").arg(path);
    return false;
  }
  Profile p;
  fillFromItems(items, &p);

  int dim = -1;
  size_t n = 0;
  if (nc_inq_dimid(ncid, "obs", &dim) != NC_NOERR || nc_inq_dimlen(ncid, dim, &n) != NC_NOERR) {
    *error = QStringLiteral("%1: no dimension \"obs\"").arg(path);
    return false;
  }
  if (n > static_cast<size_t>(kMaxProfileSamples)) {
    *error = QStringLiteral("%1: %2 samples, more than %3").arg(path).arg(n).arg(kMaxProfileSamples);
    return false;
  }
  std::vector<double> depth, value, flag;
  int dummy = -1;
  p.soundSpeed = nc_inq_varid(ncid, "temperature", &dummy) != NC_NOERR && nc_inq_varid(ncid, "sound_speed", &dummy) == NC_NOERR;
  if (!ncDoubles(ncid, "depth", n, &depth) || !ncDoubles(ncid, p.soundSpeed ? "sound_speed" : "temperature", n, &value)) {
    *error = QStringLiteral("%1: no depth and temperature (or sound_speed) along \"obs\"").arg(path);
    return false;
  }
  if (!ncDoubles(ncid, "quality_flag", n, &flag)) flag.assign(n, 0.0);
  // The variables' position is exact; the attributes are the fallback.
  double lat = 0, lon = 0;
  int vLat = -1, vLon = -1;
  if (nc_inq_varid(ncid, "lat", &vLat) == NC_NOERR && nc_inq_varid(ncid, "lon", &vLon) == NC_NOERR &&
      nc_get_var_double(ncid, vLat, &lat) == NC_NOERR && nc_get_var_double(ncid, vLon, &lon) == NC_NOERR) {
    p.hasPosition = std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
    if (p.hasPosition) {
      p.latitude = lat;
      p.longitude = lon;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // Flags 1 and 3 are "not measured".
    if ((static_cast<int>(flag[i]) & 1) != 0 || !finite(depth[i]) || !finite(value[i])) {
      ++p.leftOut;
      continue;
    }
    p.samples.push_back({depth[i], value[i]});
  }
  *out = std::move(p);
  return true;
}

}  // namespace

bool readProfileCsv(const QByteArray& text, Profile* out, QString* error) {
  Items items;
  int depthCol = -1, valueCol = -1, flagCol = -1, columns = 0;
  bool soundSpeed = false;
  Profile p;
  qsizetype pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArray line = text.mid(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (depthCol < 0) {
      // The head: "# key: value" lines, then the column header.
      if (lineNo == 1 && line != "# XBT profile") {
        *error = QStringLiteral("not an XBT profile (the first line is not \"# XBT profile\")");
        return false;
      }
      if (line.startsWith('#')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 2) items[QString::fromUtf8(line.mid(2, colon - 2)).trimmed()] = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        continue;
      }
      const QList<QByteArray> names = line.split(',');
      columns = static_cast<int>(names.size());
      for (int i = 0; i < columns; ++i) {
        if (names[i] == "depth_m") depthCol = i;
        if (names[i] == "temperature_C") valueCol = i;
        if (names[i] == "sound_speed_m_s") { valueCol = i; soundSpeed = true; }
        if (names[i] == "flag") flagCol = i;
      }
      if (depthCol < 0 || valueCol < 0) {
        *error = QStringLiteral("line %1: no depth_m and temperature_C (or sound_speed_m_s) column").arg(lineNo);
        return false;
      }
      continue;
    }
    if (static_cast<int>(p.samples.size()) + p.leftOut >= kMaxProfileSamples) {
      *error = QStringLiteral("more than %1 rows").arg(kMaxProfileSamples);
      return false;
    }
    const QList<QByteArray> f = line.split(',');
    bool okDepth = false, okValue = false;
    const double depth = f.size() == columns ? f[depthCol].toDouble(&okDepth) : 0;
    const double value = f.size() == columns ? f[valueCol].toDouble(&okValue) : 0;
    const bool notMeasured = flagCol >= 0 && f.size() == columns && f[flagCol].contains("not_measured");
    if (!okDepth || !okValue || notMeasured || !finite(depth) || !finite(value)) {
      ++p.leftOut;
      continue;
    }
    p.samples.push_back({depth, value});
  }
  if (depthCol < 0) {
    *error = QStringLiteral("no column header: not an XBT profile");
    return false;
  }
  fillFromItems(items, &p);
  p.soundSpeed = soundSpeed;
  *out = std::move(p);
  return true;
}

bool readProfile(const QString& path, Profile* out, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return false;
  }
  if (file.size() > kMaxProfileFileBytes) {
    *error = QStringLiteral("%1: %2 bytes, more than a profile can be (%3)").arg(path).arg(file.size()).arg(kMaxProfileFileBytes);
    return false;
  }
  const QByteArray head = file.peek(8);
  if (looksLikeNetcdf(head)) {
    file.close();
    return readNetcdf(path, out, error);
  }
  const QByteArray text = file.read(kMaxProfileFileBytes + 1);
  if (text.size() > kMaxProfileFileBytes) {
    *error = QStringLiteral("%1: more than %2 bytes").arg(path).arg(kMaxProfileFileBytes);
    return false;
  }
  QString why;
  if (!readProfileCsv(text, out, &why)) {
    *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
  }
  return true;
}

}  // namespace xbtreport
