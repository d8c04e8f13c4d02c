/*
 * Writes one profile as a CF netCDF file in the 64-bit offset format. The writer defines the
 * dimensions, variables and attributes, leaves define mode, then writes the profile id, the launch
 * time and position, and finally the per-row arrays. Each netCDF result goes through an Nc
 * collector that keeps the first error. Later calls still run, but their results no longer count,
 * and one check after close decides success. The file is built under path + ".tmp" and hard-linked
 * to the final name, so the final path exists only once the file is complete.
 */
#include "xbtprofile/netcdfwriter.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netcdf.h>
#include <string>
#include <unistd.h>
#include <vector>


namespace xbtprofile {
namespace {

// Collects the first error of a chain of netCDF calls.
struct Nc {
  // The first failing status of the chain; NC_NOERR while every call so far succeeded.
  int status = NC_NOERR;
  // The call being checked has already run as the argument; this only records its status. Gives
  // false once any earlier call has failed.
  bool operator()(int s) {
    if (status == NC_NOERR && s != NC_NOERR) status = s;
    return status == NC_NOERR;
  }
};

// Writes the UTF-8 bytes with their exact count and no terminator.
void text(Nc& nc, int ncid, int var, const char* name, const QString& value) {
  const QByteArray v = value.toUtf8();
  nc(nc_put_att_text(ncid, var, name, static_cast<size_t>(v.size()), v.constData()));
}

}  // namespace

bool WriteNetcdf(const QString& path, const Metadata& meta, const Profile& profile, QString* error) {
  const QString temporary = path + QStringLiteral(".tmp");
  // Removes a leftover temporary first, because NC_NOCLOBBER makes nc_create fail if the name
  // exists.
  QFile::remove(temporary);
  const QByteArray tmpName = QFile::encodeName(temporary);
  const auto& rows = profile.Rows();
  const bool sv = profile.SoundVelocity();
  Nc nc;
  int ncid = -1;
  if (!nc(nc_create(tmpName.constData(), NC_NOCLOBBER | NC_64BIT_OFFSET, &ncid))) {
    *error = QStringLiteral("cannot write %1: %2").arg(temporary, QString::fromLatin1(nc_strerror(nc.status)));
    return false;
  }
  int dim = -1, strlenDim = -1;
  const size_t n = rows.size();
  // With no rows n is 0, which netCDF treats as NC_UNLIMITED, so obs becomes a record dimension
  // with no records.
  nc(nc_def_dim(ncid, "obs", n, &dim));
  // The launch time in compact ISO form, or "unknown", joined by a hyphen to the probe name;
  // toLatin1 replaces characters outside Latin-1.
  const QByteArray profileId = QStringLiteral("%1-%2")
                                   .arg(meta.launchUtc.isValid() ? meta.launchUtc.toString(QStringLiteral("yyyyMMddTHHmmssZ"))
                                                                 : QStringLiteral("unknown"),
                                        meta.probe)
                                   .toLatin1();
  // The exact byte length of the id, with no terminator; it is never 0 because the id always
  // contains the hyphen.
  nc(nc_def_dim(ncid, "profile_id_strlen", static_cast<size_t>(profileId.size()), &strlenDim));

  int vProfile = -1, vTime = -1, vLat = -1, vLon = -1, vSample = -1, vElapsed = -1, vDepth = -1, vValue = -1,
      vRaw = -1, vFlag = -1;
  nc(nc_def_var(ncid, "profile", NC_CHAR, 1, &strlenDim, &vProfile));
  text(nc, ncid, vProfile, "cf_role", QStringLiteral("profile_id"));
  text(nc, ncid, vProfile, "long_name", QStringLiteral("launch time and probe"));

  // Fill value for the scalar time, lat and lon, which read as missing when left unwritten, and
  // for the values of unmeasured rows.
  const double dfill = NC_FILL_DOUBLE;
  // A scalar with zero dimensions, so nullptr stands for the dimension list.
  nc(nc_def_var(ncid, "time", NC_DOUBLE, 0, nullptr, &vTime));
  text(nc, ncid, vTime, "standard_name", QStringLiteral("time"));
  text(nc, ncid, vTime, "long_name", QStringLiteral("launch time"));
  text(nc, ncid, vTime, "units", QStringLiteral("seconds since 1970-01-01 00:00:00 UTC"));
  text(nc, ncid, vTime, "calendar", QStringLiteral("standard"));
  text(nc, ncid, vTime, "axis", QStringLiteral("T"));
  nc(nc_put_att_double(ncid, vTime, "_FillValue", NC_DOUBLE, 1, &dfill));

  nc(nc_def_var(ncid, "lat", NC_DOUBLE, 0, nullptr, &vLat));
  text(nc, ncid, vLat, "standard_name", QStringLiteral("latitude"));
  text(nc, ncid, vLat, "units", QStringLiteral("degrees_north"));
  text(nc, ncid, vLat, "axis", QStringLiteral("Y"));
  nc(nc_put_att_double(ncid, vLat, "_FillValue", NC_DOUBLE, 1, &dfill));
  nc(nc_def_var(ncid, "lon", NC_DOUBLE, 0, nullptr, &vLon));
  text(nc, ncid, vLon, "standard_name", QStringLiteral("longitude"));
  text(nc, ncid, vLon, "units", QStringLiteral("degrees_east"));
  text(nc, ncid, vLon, "axis", QStringLiteral("X"));
  nc(nc_put_att_double(ncid, vLon, "_FillValue", NC_DOUBLE, 1, &dfill));

  nc(nc_def_var(ncid, "sample", NC_INT, 1, &dim, &vSample));
  text(nc, ncid, vSample, "long_name", QStringLiteral("sample number (taken sample / 10 s after launch)"));
  text(nc, ncid, vSample, "units", QStringLiteral("1"));

  // Derived from sample when the data are written, not taken from the rows' time text.
  nc(nc_def_var(ncid, "elapsed_time", NC_DOUBLE, 1, &dim, &vElapsed));
  text(nc, ncid, vElapsed, "long_name", QStringLiteral("time since launch"));
  text(nc, ncid, vElapsed, "units", QStringLiteral("s"));

  nc(nc_def_var(ncid, "depth", NC_DOUBLE, 1, &dim, &vDepth));
  text(nc, ncid, vDepth, "standard_name", QStringLiteral("depth"));
  text(nc, ncid, vDepth, "long_name", QStringLiteral("depth from the fall-rate equation"));
  text(nc, ncid, vDepth, "units", QStringLiteral("m"));
  text(nc, ncid, vDepth, "positive", QStringLiteral("down"));
  text(nc, ncid, vDepth, "axis", QStringLiteral("Z"));
  // The coefficients to 10 significant digits, the same precision Items() uses for fall_rate_a and
  // fall_rate_b.
  text(nc, ncid, vDepth, "comment",
       QStringLiteral("z = %1 t - %2 t^2, t = elapsed_time").arg(meta.a, 0, 'g', 10).arg(meta.b, 0, 'g', 10));

  const QString coordinates = QStringLiteral("time lat lon depth");
  // A sound-velocity profile gets sound_speed and a raw count; otherwise temperature and a
  // resistance. The value and flag variables list the scalar coordinates and depth.
  nc(nc_def_var(ncid, sv ? "sound_speed" : "temperature", NC_DOUBLE, 1, &dim, &vValue));
  text(nc, ncid, vValue, "standard_name", sv ? QStringLiteral("speed_of_sound_in_sea_water") : QStringLiteral("sea_water_temperature"));
  text(nc, ncid, vValue, "units", sv ? QStringLiteral("m s-1") : QStringLiteral("degree_C"));
  text(nc, ncid, vValue, "coordinates", coordinates);
  text(nc, ncid, vValue, "ancillary_variables", QStringLiteral("quality_flag"));
  // An unmeasured sample (quality_flag not_measured) has no value: the fill value.
  nc(nc_put_att_double(ncid, vValue, "_FillValue", NC_DOUBLE, 1, &dfill));

  nc(nc_def_var(ncid, sv ? "raw_count" : "resistance", NC_DOUBLE, 1, &dim, &vRaw));
  text(nc, ncid, vRaw, "long_name", sv ? QStringLiteral("raw count from the recorder") : QStringLiteral("thermistor resistance"));
  text(nc, ncid, vRaw, "units", sv ? QStringLiteral("1") : QStringLiteral("ohm"));
  text(nc, ncid, vRaw, "coordinates", coordinates);

  nc(nc_def_var(ncid, "quality_flag", NC_BYTE, 1, &dim, &vFlag));
  text(nc, ncid, vFlag, "long_name", QStringLiteral("sample flag"));
  // Each flag is the sum of two bits: 1 for not measured and 2 for the last row of a drop ended by
  // the time limit, so 3 means both.
  const signed char flagValues[] = {0, 1, 2, 3};
  nc(nc_put_att_schar(ncid, vFlag, "flag_values", NC_BYTE, 4, flagValues));
  text(nc, ncid, vFlag, "flag_meanings",
       QStringLiteral("measured not_measured ended_by_time_limit not_measured_and_ended_by_time_limit"));
  text(nc, ncid, vFlag, "coordinates", coordinates);

  text(nc, ncid, NC_GLOBAL, "Conventions", QStringLiteral("CF-1.8"));
  text(nc, ncid, NC_GLOBAL, "featureType", QStringLiteral("profile"));
  text(nc, ncid, NC_GLOBAL, "title", QStringLiteral("XBT profile, probe %1").arg(meta.probe));
  text(nc, ncid, NC_GLOBAL, "source", QStringLiteral("expendable bathythermograph (XBT)"));
  // Every metadata item becomes a global attribute named by its key, including the "unknown"
  // placeholders.
  for (const auto& [key, value] : meta.Items()) text(nc, ncid, NC_GLOBAL, key.toLatin1().constData(), value);
  // Define mode must end before any data call; putting data earlier would fail, and Nc would keep
  // that failure.
  nc(nc_enddef(ncid));

  nc(nc_put_var_text(ncid, vProfile, profileId.constData()));
  // Written only when known; otherwise the variable reads as the fill value. The time is in
  // seconds, e.g. 1500 ms becomes 1.5 s.
  if (meta.launchUtc.isValid()) {
    const double t = static_cast<double>(meta.launchUtc.toMSecsSinceEpoch()) / 1000.0;
    nc(nc_put_var_double(ncid, vTime, &t));
  }
  if (meta.position) {
    nc(nc_put_var_double(ncid, vLat, &meta.position->latitude));
    nc(nc_put_var_double(ncid, vLon, &meta.position->longitude));
  }
  // Arrays are written only when there are rows, since an empty put has nothing to send.
  if (n > 0) {
    std::vector<int> sample(n);
    std::vector<double> elapsed(n), depth(n), value(n), raw(n);
    std::vector<signed char> flag(n);
    for (size_t i = 0; i < n; ++i) {
      sample[i] = rows[i].sample;
      // For example, sample 123 becomes 12.3 s.
      elapsed[i] = rows[i].sample / 10.0;
      depth[i] = rows[i].depth;
      // An unmeasured row keeps its raw value but gets the fill value; its flag explains why.
      value[i] = rows[i].notMeasured ? dfill : rows[i].value;
      raw[i] = rows[i].raw;
      // Same rule as Profile::Flag: only the last row, and only when a time-limit report is set.
      const bool last = i + 1 == n && !profile.EndedByTimeLimit().isEmpty();
      flag[i] = static_cast<signed char>((rows[i].notMeasured ? 1 : 0) + (last ? 2 : 0));
    }
    nc(nc_put_var_int(ncid, vSample, sample.data()));
    nc(nc_put_var_double(ncid, vElapsed, elapsed.data()));
    nc(nc_put_var_double(ncid, vDepth, depth.data()));
    nc(nc_put_var_double(ncid, vValue, value.data()));
    nc(nc_put_var_double(ncid, vRaw, raw.data()));
    nc(nc_put_var_schar(ncid, vFlag, flag.data()));
  }
  // Close runs even after an error, so the handle is released. Its result counts only when nothing
  // failed before, so the first error is the one reported.
  const int closed = nc_close(ncid);
  if (nc.status == NC_NOERR) nc(closed);
  if (nc.status != NC_NOERR) {
    *error = QStringLiteral("cannot write %1: %2").arg(temporary, QString::fromLatin1(nc_strerror(nc.status)));
    QFile::remove(temporary);
    return false;
  }
  // link fails, e.g. with EEXIST, when path already exists, leaving that file untouched; the
  // temporary is then removed.
  if (::link(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(temporary);
    return false;
  }
  // The data stay reachable through path; only the temporary name goes.
  QFile::remove(temporary);
  return true;
}

}  // namespace xbtprofile
