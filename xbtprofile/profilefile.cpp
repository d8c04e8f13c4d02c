/*
 * Reads a saved XBT profile back from bytes, as either a classic netCDF file or a CSV text, into a
 * SavedProfile of metadata and rows. readProfile sniffs the first bytes and hands the whole file
 * to readProfileNetcdf or readProfileCsv. The netCDF path walks the raw header with HeaderWalk
 * before the netCDF library opens the bytes in memory. readNetcdfOpen then checks that the
 * promised data fits, reads the per-sample variables along "obs" and validates them against fill
 * values and quality flags. The CSV path is a line loop that reads "#" metadata and a column
 * header, then data rows, counting the rows it cannot parse.
 */
#include "xbtprofile/profilefile.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <algorithm>
#include <map>
#include <optional>
#include <netcdf.h>
#include <netcdf_mem.h>

namespace xbtprofile {
namespace {

using Items = std::map<QString, QString>;

// Callers return its result directly, as in return fail(error, ...); error must not be null.
bool fail(QString* error, const QString& why) {
  *error = why;
  return false;
}

// The row's texts as the data line writes them, for rows read from numbers.
QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A value the file leaves out (an unmeasured sample's): not a number, never 0.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// ---- netCDF ----

struct Nc {
  int id = -1;
  // Only an id that nc_open_mem actually set is closed, so a failed open must leave it negative.
  ~Nc() {
    if (id >= 0) nc_close(id);
  }
};

QString ncText(int ncid, int var, const char* name) {
  nc_type type = NC_NAT;
  size_t len = 0;
  // Only text attributes of at most 4096 characters are read; anything else gives an empty string,
  // which is how a missing featureType fails the "profile" comparison.
  if (nc_inq_att(ncid, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len > 4096) return {};
  QByteArray v(static_cast<qsizetype>(len), '\0');
  if (len > 0 && nc_get_att_text(ncid, var, name, v.data()) != NC_NOERR) return {};
  return QString::fromUtf8(v);
}

// NC_CHAR and NC_STRING are left out, so text variables are refused wherever a number is expected.
bool numericType(nc_type t) {
  return t == NC_BYTE || t == NC_UBYTE || t == NC_SHORT || t == NC_USHORT || t == NC_INT || t == NC_UINT ||
         t == NC_FLOAT || t == NC_DOUBLE || t == NC_INT64 || t == NC_UINT64;
}

size_t typeSize(nc_type t) {
  size_t size = 0;
  // Falls back to 8 bytes, the widest atomic type, when the query fails.
  return nc_inq_type(NC_GLOBAL, t, nullptr, &size) == NC_NOERR ? size : 8;
}

// For the classic forms (the data lies where the header says): the bytes
// every variable's values need, which a whole file holds after its header.
// A file cut short (written only in part, or only its header) has fewer.
bool dataFits(int ncid, qint64 fileBytes, QString* why) {
  int format = 0, nvars = 0;
  if (nc_inq_format(ncid, &format) != NC_NOERR || nc_inq_nvars(ncid, &nvars) != NC_NOERR) return false;
  // Other formats, such as HDF5-based ones, pass unchecked here.
  if (format != NC_FORMAT_CLASSIC && format != NC_FORMAT_64BIT_OFFSET && format != NC_FORMAT_CDF5) return true;
  qint64 need = 0;
  for (int v = 0; v < nvars; ++v) {
    nc_type type = NC_NAT;
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_var(ncid, v, nullptr, &type, &ndims, dims, nullptr) != NC_NOERR) return false;
    qint64 n = static_cast<qint64>(typeSize(type));
    for (int d = 0; d < ndims; ++d) {
      size_t len = 0;
      if (nc_inq_dimlen(ncid, dims[d], &len) != NC_NOERR) return false;
      // Capping each length before the multiply keeps n within qint64: at most 2^26 bytes times
      // 2^26 values is 2^52.
      if (len > static_cast<size_t>(kMaxProfileFileBytes)) {
        *why = QStringLiteral("a dimension of %1 values, more than a profile file can hold").arg(len);
        return false;
      }
      n *= static_cast<qint64>(len);
      if (n > kMaxProfileFileBytes) {
        *why = QStringLiteral("a variable of more than %1 bytes").arg(kMaxProfileFileBytes);
        return false;
      }
    }
    // Each variable's values are padded to a 4-byte boundary: three shorts take 6 bytes, counted
    // as 8.
    need += (n + 3) / 4 * 4;
  }
  if (need > fileBytes) {
    *why = QStringLiteral("cut short: its header promises %1 bytes of values, the file has %2 bytes in all")
               .arg(need)
               .arg(fileBytes);
    return false;
  }
  return true;
}

// The header of a classic-form file (CDF-1, CDF-2, CDF-5) walked before the
// netCDF library reads it: the library allocates what the header's counts
// and lengths say, so each one must fit in the bytes that follow it. Gives
// the reason when one does not.
class HeaderWalk {
 public:
  explicit HeaderWalk(const QByteArray& bytes) : b_(bytes) {}

  bool check(QString* why) {
    if (b_.size() < 4) return no(why, QStringLiteral("too short for a netCDF header"));
    // The fourth byte is the form: 5 widens counts to 8 bytes, and any form but 1 uses 8-byte data
    // offsets.
    const int version = b_[3];
    wide_ = version == 5;
    offset8_ = version != 1;
    pos_ = 4;
    quint64 numrecs = 0;
    if (!count(&numrecs)) return no(why, QStringLiteral("the header is cut short"));
    quint64 ndims = 0;
    // Dimensions come first (tag 0x0A), each entry a name and a length.
    if (!list(0x0A, &ndims, 8, why)) return false;
    for (quint64 i = 0; i < ndims; ++i) {
      quint64 len = 0;
      if (!name(why)) return false;
      if (!count(&len)) return no(why, QStringLiteral("dimension %1 is cut short").arg(i));
    }
    // Stored before the variables are walked, because each variable's dimension ids are checked
    // against it.
    ndims_ = ndims;
    if (!attributes(why)) return false;
    quint64 nvars = 0;
    // The variables list (tag 0x0B) follows the global attributes; each entry takes at least 24
    // bytes.
    if (!list(0x0B, &nvars, 24, why)) return false;
    for (quint64 i = 0; i < nvars; ++i) {
      quint64 rank = 0;
      if (!name(why)) return false;
      if (!count(&rank)) return no(why, QStringLiteral("variable %1 is cut short").arg(i));
      // The rank is bounded both by the library's limit and by the bytes left for its dimension
      // ids, before any id is read.
      if (rank > static_cast<quint64>(NC_MAX_VAR_DIMS) || rank * (wide_ ? 8 : 4) > remaining())
        return no(why, QStringLiteral("variable %1 claims %2 dimensions").arg(i).arg(rank));
      for (quint64 d = 0; d < rank; ++d) {
        quint64 id = 0;
        if (!count(&id) || id >= ndims_) return no(why, QStringLiteral("variable %1 names a dimension that is not there").arg(i));
      }
      if (!attributes(why)) return false;
      quint64 type = 0, vsize = 0, begin = 0;
      // The variable's own attributes come before its type, size and data offset, in that order.
      if (!word(4, &type) || typeBytes(type) == 0) return no(why, QStringLiteral("variable %1 has no known type").arg(i));
      if (!count(&vsize) || !word(offset8_ ? 8 : 4, &begin)) return no(why, QStringLiteral("variable %1 is cut short").arg(i));
    }
    return true;
  }

 private:
  static bool no(QString* why, const QString& reason) {
    *why = QStringLiteral("a netCDF header that does not hold: %1").arg(reason);
    return false;
  }
  quint64 remaining() const { return static_cast<quint64>(b_.size() - pos_); }
  bool word(int bytes, quint64* v) {
    if (remaining() < static_cast<quint64>(bytes)) return false;
    *v = 0;
    // Big-endian: the bytes 00 00 00 0A read as 10.
    for (int i = 0; i < bytes; ++i) *v = (*v << 8) | static_cast<unsigned char>(b_[pos_ + i]);
    pos_ += bytes;
    return true;
  }
  // A count or length: 4 bytes, 8 in CDF-5.
  bool count(quint64* v) { return word(wide_ ? 8 : 4, v); }
  static int typeBytes(quint64 type) {
    switch (type) {
      case NC_BYTE: case NC_CHAR: case NC_UBYTE: return 1;
      case NC_SHORT: case NC_USHORT: return 2;
      case NC_INT: case NC_FLOAT: case NC_UINT: return 4;
      case NC_DOUBLE: case NC_INT64: case NC_UINT64: return 8;
      default: return 0;
    }
  }
  // A list's tag and length (absent: two zero words), each element taking
  // at least `least` bytes of what follows.
  bool list(quint64 tag, quint64* n, quint64 least, QString* why) {
    quint64 t = 0;
    if (!word(4, &t) || !count(n)) return no(why, QStringLiteral("the header is cut short"));
    // An absent list is written as two zero words and counts as zero entries.
    if (t == 0 && *n == 0) return true;
    if (t != tag) return no(why, QStringLiteral("a list tag %1 where %2 belongs").arg(t).arg(tag));
    // With n at most 100000 and least at most 24, the product cannot overflow before it is
    // compared with the bytes left.
    if (*n > 100000 || *n * least > remaining()) return no(why, QStringLiteral("a list of %1 entries in %2 bytes").arg(*n).arg(remaining()));
    return true;
  }
  bool padded(quint64 bytes) {
    // Names and attribute values are padded to 4 bytes: a 5-byte name occupies 8.
    const quint64 whole = (bytes + 3) / 4 * 4;
    if (whole > remaining()) return false;
    pos_ += static_cast<qsizetype>(whole);
    return true;
  }
  bool name(QString* why) {
    quint64 len = 0;
    // A name must be 1 to NC_MAX_NAME bytes long, and its padded length must fit in what remains.
    if (!count(&len) || len == 0 || len > NC_MAX_NAME || !padded(len))
      return no(why, QStringLiteral("a name that does not fit"));
    return true;
  }
  bool attributes(QString* why) {
    quint64 n = 0;
    if (!list(0x0C, &n, 12, why)) return false;
    for (quint64 i = 0; i < n; ++i) {
      quint64 type = 0, values = 0;
      if (!name(why)) return false;
      if (!word(4, &type) || !count(&values)) return no(why, QStringLiteral("attribute %1 is cut short").arg(i));
      const int size = typeBytes(type);
      // Dividing the bytes left by the size before multiplying keeps values * size from
      // overflowing; with 40 bytes left, at most 5 doubles fit.
      if (size == 0 || values > remaining() / static_cast<quint64>(size) || !padded(values * static_cast<quint64>(size)))
        return no(why, QStringLiteral("attribute %1 claims more values than the file holds").arg(i));
    }
    return true;
  }

  const QByteArray& b_;
  qsizetype pos_ = 0;
  bool wide_ = false, offset8_ = false;
  quint64 ndims_ = 0;
};

// A variable's fill value: its own `_FillValue`, else the library's default
// for its type.
double fillValueOf(int ncid, int var, nc_type type) {
  // Any type other than float, integer types included, starts from NC_FILL_DOUBLE.
  double fill = type == NC_FLOAT ? NC_FILL_FLOAT : NC_FILL_DOUBLE;
  nc_type ft = NC_NAT;
  size_t fl = 0;
  // Only a single numeric _FillValue replaces the default; a list or a text value is ignored.
  if (nc_inq_att(ncid, var, "_FillValue", &ft, &fl) == NC_NOERR && fl == 1 && numericType(ft))
    nc_get_att_double(ncid, var, "_FillValue", &fill);
  return fill;
}

// A variable along `obs` only, of a numeric type, read as doubles.
bool ncAlongObs(int ncid, const char* name, int obsDim, size_t n, bool required, std::vector<double>* out,
                QString* why, double* fill = nullptr) {
  int var = -1;
  if (nc_inq_varid(ncid, name, &var) != NC_NOERR) {
    if (required) *why = QStringLiteral("no variable \"%1\"").arg(QLatin1String(name));
    // A missing optional variable leaves out untouched, so the caller's empty vector stays empty
    // and later reads test empty().
    return !required;
  }
  nc_type type = NC_NAT;
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  if (nc_inq_var(ncid, var, nullptr, &type, &ndims, dims, nullptr) != NC_NOERR || !numericType(type)) {
    *why = QStringLiteral("\"%1\" is not a numeric variable").arg(QLatin1String(name));
    return false;
  }
  if (ndims != 1 || dims[0] != obsDim) {
    *why = QStringLiteral("\"%1\" does not run along \"obs\" alone").arg(QLatin1String(name));
    return false;
  }
  if (fill) *fill = fillValueOf(ncid, var, type);
  // A 1-D variable along obs holds exactly n values, so n doubles are room enough for the whole
  // read.
  out->assign(n, 0.0);
  if (n > 0 && nc_get_var_double(ncid, var, out->data()) != NC_NOERR) {
    *why = QStringLiteral("\"%1\" cannot be read").arg(QLatin1String(name));
    return false;
  }
  return true;
}

// A scalar variable (time, lat, lon): nothing when it is missing or holds its
// fill value; false when it is there but not a numeric scalar.
bool ncScalar(int ncid, const char* name, std::optional<double>* out, QString* why) {
  out->reset();
  int var = -1;
  if (nc_inq_varid(ncid, name, &var) != NC_NOERR) return true;
  nc_type type = NC_NAT;
  int ndims = 0;
  if (nc_inq_vartype(ncid, var, &type) != NC_NOERR || nc_inq_varndims(ncid, var, &ndims) != NC_NOERR) return false;
  if (!numericType(type) || ndims != 0) {
    *why = QStringLiteral("\"%1\" is not a single number (a scalar)").arg(QLatin1String(name));
    return false;
  }
  double v = 0;
  const double fill = fillValueOf(ncid, var, type);
  if (nc_get_var_double(ncid, var, &v) != NC_NOERR) {
    *why = QStringLiteral("\"%1\" cannot be read").arg(QLatin1String(name));
    return false;
  }
  // The value is kept only when it is finite, differs from the fill value and is below 1e30 in
  // magnitude; otherwise out stays empty.
  if (std::isfinite(v) && v != fill && std::fabs(v) < 1e30) *out = v;
  return true;
}

bool readNetcdfOpen(int ncid, qint64 fileBytes, SavedProfile* out, QString* error) {
  QString why;
  // dataFits returns false without a reason when a library query fails, hence the fallback text.
  if (!dataFits(ncid, fileBytes, &why)) return fail(error, why.isEmpty() ? QStringLiteral("an unreadable netCDF header") : why);
  if (ncText(ncid, NC_GLOBAL, "featureType") != QLatin1String("profile"))
    return fail(error, QStringLiteral("a netCDF file, but not a profile (no featureType \"profile\")"));
  Items items;
  // Each known metadata key is a global text attribute; an absent one gives an empty string.
  for (const QString& key : MetadataKeys()) items[key] = ncText(ncid, NC_GLOBAL, key.toLatin1().constData());
  SavedProfile s;
  s.meta = MetadataFromItems(items);

  int obs = -1;
  size_t n = 0;
  if (nc_inq_dimid(ncid, "obs", &obs) != NC_NOERR || nc_inq_dimlen(ncid, obs, &n) != NC_NOERR)
    return fail(error, QStringLiteral("no dimension \"obs\""));
  if (n > static_cast<size_t>(kMaxProfileSamples))
    return fail(error, QStringLiteral("%1 samples, more than %2").arg(n).arg(kMaxProfileSamples));
  // n is at most 100000, so n * 8 cannot overflow; tying the vectors below to the file's size
  // keeps their memory bounded by it.
  if (static_cast<qint64>(n) * 8 > fileBytes)
    return fail(error, QStringLiteral("%1 samples in a file of %2 bytes: more than it can hold").arg(n).arg(fileBytes));
  int dummy = -1;
  // A sound-speed profile is chosen only when there is no temperature variable but there is a
  // sound_speed one; its raw values then come from raw_count instead of resistance.
  const bool sv = nc_inq_varid(ncid, "temperature", &dummy) != NC_NOERR && nc_inq_varid(ncid, "sound_speed", &dummy) == NC_NOERR;
  std::vector<double> sample, depth, value, raw, flag;
  double depthFill = 0, valueFill = 0;
  if (!ncAlongObs(ncid, "depth", obs, n, true, &depth, &why, &depthFill) ||
      !ncAlongObs(ncid, sv ? "sound_speed" : "temperature", obs, n, true, &value, &why, &valueFill) ||
      !ncAlongObs(ncid, sv ? "raw_count" : "resistance", obs, n, false, &raw, &why) ||
      !ncAlongObs(ncid, "sample", obs, n, false, &sample, &why))
    return fail(error, why);
  // The flags first: an unmeasured sample's value is the fill value.
  int vFlag = -1;
  if (nc_inq_varid(ncid, "quality_flag", &vFlag) == NC_NOERR) {
    nc_type type = NC_NAT;
    if (nc_inq_vartype(ncid, vFlag, &type) != NC_NOERR || type != NC_BYTE)
      return fail(error, QStringLiteral("\"quality_flag\" is not a byte variable"));
    if (!ncAlongObs(ncid, "quality_flag", obs, n, true, &flag, &why)) return fail(error, why);
  }
  // Bit 0 of the flag marks a sample as not measured (values 1 and 3); bit 1 is the time-limit bit
  // tested on the last row.
  const auto notMeasured = [&](size_t i) { return !flag.empty() && (flag[i] == 1 || flag[i] == 3); };
  // Values never written read as fill values, or as zeros where the file
  // was laid out without them; a profile's depths increase from sample to
  // sample.
  for (size_t i = 0; i < n; ++i) {
    // A written depth with a fill value that is flagged not measured becomes NaN. Any other fill
    // value, in depth or in value, rejects the whole file.
    if (depth[i] != depthFill && value[i] == valueFill && notMeasured(i)) value[i] = kMissing;
    else if (depth[i] == depthFill || value[i] == valueFill)
      return fail(error, QStringLiteral("obs %1 was never written (a fill value): the file is not whole").arg(i));
    if (!std::isfinite(depth[i]) || (!std::isfinite(value[i]) && !notMeasured(i)) ||
        (!raw.empty() && !std::isfinite(raw[i])))
      return fail(error, QStringLiteral("obs %1 holds a value that is not a number").arg(i));
    // The depths must increase strictly: two equal depths fail as well.
    if (i > 0 && !(depth[i] > depth[i - 1]))
      return fail(error, QStringLiteral("the depth does not increase at obs %1 (%2 m after %3 m): values never written?")
                             .arg(i)
                             .arg(depth[i])
                             .arg(depth[i - 1]));
  }

  // The flags are bytes 0 to 3; anything else is no flag this writer gives.
  for (size_t i = 0; i < flag.size(); ++i)
    if (!(flag[i] >= 0 && flag[i] <= 3))
      return fail(error, QStringLiteral("quality_flag %1 at obs %2 is not one of 0 to 3").arg(flag[i]).arg(i));

  std::optional<double> time, lat, lon;
  if (!ncScalar(ncid, "time", &time, &why) || !ncScalar(ncid, "lat", &lat, &why) || !ncScalar(ncid, "lon", &lon, &why))
    return fail(error, why.isEmpty() ? QStringLiteral("unreadable time or position") : why);
  // The variables' position is exact; the attributes are the fallback.
  if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) s.meta.position = Position{*lat, *lon};

  s.profile = Profile(sv);
  for (size_t i = 0; i < n; ++i) {
    Row r;
    // The file's sample number is used when present and below 1e7 in magnitude. Otherwise, NaN
    // included, the 1-based position is used, so obs 0 becomes sample 1.
    r.sample = sample.empty() || !(std::fabs(sample[i]) < 1e7) ? static_cast<int>(i) + 1 : static_cast<int>(sample[i]);
    r.depth = depth[i];
    r.value = value[i];
    r.raw = raw.empty() ? 0 : raw[i];
    r.depthText = fixed(r.depth, 2);
    r.notMeasured = notMeasured(i);
    // Texts match the data line: depth to 2 decimals, temperature to 3 or sound speed to 2,
    // resistance to 1 or raw count to 3; an unmeasured value has an empty text.
    r.valueText = std::isfinite(r.value) ? fixed(r.value, sv ? 2 : 3) : QString();
    r.rawText = fixed(r.raw, sv ? 3 : 1);
    s.profile.Append(r);
  }
  // Only the last sample's flag decides the time-limit ending, through bit 1 (flags 2 and 3).
  if (n > 0 && !flag.empty() && (static_cast<int>(flag[n - 1]) & 2) != 0)
    s.profile.SetEndedByTimeLimit(QStringLiteral("ended by the time limit"));
  *out = std::move(s);
  return true;
}

// ---- CSV ----

// Fields of a line split at commas, or nothing when it has more than `most`.
std::optional<QList<QByteArray>> fieldsOf(const QByteArray& line, int most) {
  // Counting commas before splitting bounds the list: with most = 32, up to 31 commas, that is 32
  // fields, are split.
  if (line.count(',') >= most) return std::nullopt;
  return line.split(',');
}

}  // namespace

bool looksLikeNetcdf(const QByteArray& head) {
  // A classic form is "CDF" followed by a version byte of 1, 2 or 5; the other match is the 8-byte
  // HDF5 signature.
  return (head.startsWith("CDF") && head.size() >= 4 && (head[3] == 1 || head[3] == 2 || head[3] == 5)) ||
         head.startsWith("\x89HDF\r\n\x1a\n");
}

bool readProfileNetcdf(const QByteArray& bytes, SavedProfile* out, QString* error) {
  if (bytes.size() > kMaxProfileFileBytes)
    return fail(error, QStringLiteral("%1 bytes, more than a profile can be (%2)").arg(bytes.size()).arg(kMaxProfileFileBytes));
  // The HDF5-based form's header cannot be checked before the HDF5 library
  // reads it; this suite writes, and reads, the classic forms.
  if (bytes.startsWith("\x89HDF\r\n\x1a\n"))
    return fail(error, QStringLiteral("an HDF5-based (netCDF-4) file: only the classic netCDF forms are read"));
  QString why;
  // The walk runs first so the library never allocates from counts that the bytes cannot back.
  if (!HeaderWalk(bytes).check(&why)) return fail(error, why);
  Nc nc;
  // The library reads the bytes in place, never writing them.
  const int opened = nc_open_mem("profile.nc", NC_NOWRITE, static_cast<size_t>(bytes.size()),
                                 const_cast<char*>(bytes.constData()), &nc.id);
  if (opened != NC_NOERR) {
    // Reset so the destructor does not close an id that was never opened.
    nc.id = -1;
    return fail(error, QStringLiteral("not a readable netCDF file (%1)").arg(QString::fromLatin1(nc_strerror(opened))));
  }
  // bytes outlives nc, which the library reads in place; nc is closed when this returns.
  return readNetcdfOpen(nc.id, bytes.size(), out, error);
}

bool readProfileCsv(const QByteArray& text, SavedProfile* out, QString* error) {
  Items items;
  int depthCol = -1, valueCol = -1, rawCol = -1, sampleCol = -1, flagCol = -1, columns = 0, metadataLines = 0;
  bool soundSpeed = false, timeLimit = false;
  SavedProfile s;
  std::vector<Row> rows;
  qsizetype pos = 0;
  int lineNo = 0;
  // Until depthCol is set the loop is in the head; after that every non-empty line is a data row.
  while (pos < text.size()) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    ++lineNo;
    if (end - pos > kMaxCsvLineBytes)
      return fail(error, QStringLiteral("line %1: longer than %2 bytes").arg(lineNo).arg(kMaxCsvLineBytes));
    QByteArray line = text.mid(pos, end - pos);
    pos = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (depthCol < 0) {
      // The head: "# key: value" lines, then the column header.
      if (lineNo == 1 && line != "# XBT profile")
        return fail(error, QStringLiteral("not an XBT profile (the first line is not \"# XBT profile\")"));
      if (line.startsWith('#')) {
        if (++metadataLines > kMaxMetadataLines)
          return fail(error, QStringLiteral("more than %1 lines of metadata").arg(kMaxMetadataLines));
        const qsizetype colon = line.indexOf(':');
        // The key starts after "# ", so the colon must come later than that: in "# ship: X" the
        // colon is at 6 and the key is "ship". Unknown keys are dropped, and a repeated key keeps
        // its last value.
        if (colon > 2) {
          const QString key = QString::fromUtf8(line.mid(2, colon - 2)).trimmed();
          if (std::find(MetadataKeys().begin(), MetadataKeys().end(), key) != MetadataKeys().end())
            items[key] = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        }
        continue;
      }
      // The first non-"#" line of the head is taken as the column header.
      const auto names = fieldsOf(line, kMaxCsvColumns);
      if (!names) return fail(error, QStringLiteral("line %1: more than %2 columns").arg(lineNo).arg(kMaxCsvColumns));
      columns = static_cast<int>(names->size());
      for (int i = 0; i < columns; ++i) {
        const QByteArray& name = (*names)[i];
        if (name == "sample") sampleCol = i;
        if (name == "depth_m") depthCol = i;
        if (name == "temperature_C") valueCol = i;
        // Whichever of temperature_C and sound_speed_m_s comes later sets valueCol, but any
        // sound_speed_m_s column marks the profile as sound speed.
        if (name == "sound_speed_m_s") {
          valueCol = i;
          soundSpeed = true;
        }
        if (name == "resistance_ohm" || name == "raw_count") rawCol = i;
        if (name == "flag") flagCol = i;
      }
      if (depthCol < 0 || valueCol < 0)
        return fail(error, QStringLiteral("line %1: no depth_m and temperature_C (or sound_speed_m_s) column").arg(lineNo));
      continue;
    }
    // Rows read and rows skipped together count against the cap, so the total number of data lines
    // is bounded.
    if (static_cast<int>(rows.size()) + s.unreadRows >= kMaxProfileSamples)
      return fail(error, QStringLiteral("more than %1 rows").arg(kMaxProfileSamples));
    const auto f = fieldsOf(line, columns);
    // A row with a different field count is skipped and counted, not fatal.
    if (!f || f->size() != columns) {
      ++s.unreadRows;
      continue;
    }
    Row r;
    const QByteArray flag = flagCol >= 0 ? (*f)[flagCol] : QByteArray();
    r.notMeasured = flag.contains("not_measured");
    bool okDepth = false, okValue = false, okRaw = rawCol < 0, okSample = sampleCol < 0;
    r.depth = (*f)[depthCol].toDouble(&okDepth);
    // An unmeasured sample's value is missing: an empty field.
    const bool missing = (*f)[valueCol].isEmpty() && r.notMeasured;
    r.value = missing ? kMissing : (*f)[valueCol].toDouble(&okValue);
    okValue = okValue || missing;
    // A raw value not given (no column, or an empty field) is 0, as written again.
    if (rawCol >= 0) {
      const QByteArray& raw = (*f)[rawCol];
      r.raw = raw.isEmpty() ? 0 : raw.toDouble(&okRaw);
      okRaw = okRaw || raw.isEmpty();
    }
    // Without a sample column the number is the 1-based position among the rows kept.
    r.sample = sampleCol >= 0 ? (*f)[sampleCol].toInt(&okSample) : static_cast<int>(rows.size()) + 1;
    if (!okDepth || !okValue || !okRaw || !okSample || !std::isfinite(r.depth) || (!std::isfinite(r.value) && !missing) ||
        !std::isfinite(r.raw)) {
      ++s.unreadRows;
      continue;
    }
    // The texts are kept exactly as written in the file, not reformatted.
    r.depthText = QString::fromLatin1((*f)[depthCol]);
    r.valueText = QString::fromLatin1((*f)[valueCol]);
    if (rawCol >= 0) r.rawText = QString::fromLatin1((*f)[rawCol]);
    // The last row read says whether the library ended the drop.
    timeLimit = flag.contains("ended_by_time_limit");
    rows.push_back(std::move(r));
  }
  // Reached also for empty text or text holding only metadata.
  if (depthCol < 0) return fail(error, QStringLiteral("no column header: not an XBT profile"));
  s.meta = MetadataFromItems(items);
  s.profile = Profile(soundSpeed);
  for (Row& r : rows) s.profile.Append(r);
  if (timeLimit) s.profile.SetEndedByTimeLimit(QStringLiteral("ended by the time limit"));
  *out = std::move(s);
  return true;
}

bool readProfile(const QString& path, SavedProfile* out, QString* error) {
  QFile file(path);
  // The size is checked before reading, and at most one byte past the limit is read, so a file
  // that grows while open is still refused.
  if (!file.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  if (file.size() > kMaxProfileFileBytes)
    return fail(error, QStringLiteral("%1: %2 bytes, more than a profile can be (%3)").arg(path).arg(file.size()).arg(kMaxProfileFileBytes));
  const QByteArray bytes = file.read(kMaxProfileFileBytes + 1);
  if (bytes.size() > kMaxProfileFileBytes) return fail(error, QStringLiteral("%1: more than %2 bytes").arg(path).arg(kMaxProfileFileBytes));
  QString why;
  // The first 8 bytes are enough for both the CDF and the HDF5 signatures; anything else is read
  // as CSV.
  const bool read = looksLikeNetcdf(bytes.left(8)) ? readProfileNetcdf(bytes, out, &why) : readProfileCsv(bytes, out, &why);
  if (!read) return fail(error, QStringLiteral("%1: %2").arg(path, why));
  return true;
}

}  // namespace xbtprofile
