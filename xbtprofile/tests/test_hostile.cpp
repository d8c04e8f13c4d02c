// Hostile inputs, one table: files and reports made to break the readers
// and decoders (a netCDF position along the samples, netCDF files cut
// short or holding only their header, flags that are no flags, CSV files
// built to take memory, BATHY reports cut short, a date far back) and a
// profile built to make the report's encoder slow. Each is refused with its
// reason (the last is encoded), none crashes. The files are written here.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>
#include <netcdf.h>

#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"
#include "xbtprofile/netcdfwriter.h"
#include "xbtprofile/profilefile.h"

namespace {

using namespace xbtprofile;

// How a hand-made netCDF profile goes wrong.
struct NcShape {
  bool positionAlongObs = false;
  nc_type flagType = NC_BYTE;
  double flagValue = 0;
  bool fill = true;        // nc_set_fill: NC_NOFILL lays the values out as zeros
  bool writeData = true;   // false: the header alone
  bool missingValue = false;  // the third sample's temperature the fill value
};

// A profile of 4 samples as xbtdrop lays it out (obs, depth, temperature,
// quality_flag, scalar lat and lon), shaped as asked.
QString writeNc(const QString& path, const NcShape& s) {
  int ncid = -1, obs = -1, vDepth = -1, vTemp = -1, vFlag = -1, vLat = -1, vLon = -1, old = 0;
  const size_t n = 4;
  EXPECT_EQ(nc_create(QFile::encodeName(path).constData(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid), NC_NOERR);
  nc_set_fill(ncid, s.fill ? NC_FILL : NC_NOFILL, &old);
  nc_def_dim(ncid, "obs", n, &obs);
  nc_def_var(ncid, "depth", NC_DOUBLE, 1, &obs, &vDepth);
  nc_def_var(ncid, "temperature", NC_DOUBLE, 1, &obs, &vTemp);
  nc_def_var(ncid, "quality_flag", s.flagType, 1, &obs, &vFlag);
  nc_def_var(ncid, "lat", NC_DOUBLE, s.positionAlongObs ? 1 : 0, &obs, &vLat);
  nc_def_var(ncid, "lon", NC_DOUBLE, s.positionAlongObs ? 1 : 0, &obs, &vLon);
  nc_put_att_text(ncid, NC_GLOBAL, "featureType", 7, "profile");
  nc_enddef(ncid);
  if (s.writeData) {
    const double depth[n] = {0.7, 1.4, 2.1, 2.8}, temp[n] = {20, 19.9, s.missingValue ? NC_FILL_DOUBLE : 19.8, 19.7};
    const double flags[n] = {0, 0, s.flagValue, 0};
    const double position[n] = {-33.85, -33.85, -33.85, -33.85};
    nc_put_var_double(ncid, vDepth, depth);
    nc_put_var_double(ncid, vTemp, temp);
    nc_put_var_double(ncid, vFlag, flags);
    nc_put_var_double(ncid, vLat, position);
    nc_put_var_double(ncid, vLon, position);
  }
  nc_close(ncid);
  return path;
}

// A good profile file as xbtdrop writes it, cut to `fraction` of its bytes.
QString cutNc(const QString& path, double fraction) {
  Metadata m;
  m.probe = QStringLiteral("T5");
  m.position = Position{-33.85, 151.2};
  Profile p(false);
  for (int i = 1; i <= 200; ++i)
    p.Add(QStringLiteral("%1 %2 20.000 5110.9 0:00:0.100\r\n").arg(i).arg(i * 0.68, 0, 'f', 2).toStdString());
  QString error;
  EXPECT_TRUE(WriteNetcdf(path, m, p, &error)) << error.toStdString();
  QFile f(path);
  EXPECT_TRUE(f.resize(static_cast<qint64>(static_cast<double>(f.size()) * fraction)));
  return path;
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

const char kColumns[] = "sample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag\n";
// A report as xbtreport writes it, 17 groups.
const char kReport[] =
    "JJVV 12126 2359/ 335000 152000\n88888 01199 01245 39244 59236 98182 99901 17163 44145 99902\n01124\nSIMXBT=\n";

QString firstGroups(int n) {
  const QStringList g = QString::fromLatin1(kReport).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return g.mid(0, n).join(QLatin1Char(' '));
}

// An input and what becomes of it: refused with a reason that says
// `because` ("" for any reason), or, for none, accepted.
struct Hostile {
  const char* name;
  std::function<bool(const QString& dir, QString* error)> run;
  const char* because;
};

bool readFile(const QString& path, QString* error) {
  SavedProfile s;
  return readProfile(path, &s, error);
}

const Hostile kHostile[] = {
    {"netCDF position along obs",
     [](const QString& d, QString* e) { return readFile(writeNc(d + "/along.nc", {.positionAlongObs = true}), e); },
     "\"lat\" is not a single number"},
    {"netCDF cut in its data",
     [](const QString& d, QString* e) { return readFile(cutNc(d + "/cut.nc", 0.6), e); }, "cut short"},
    {"netCDF cut to its header's first bytes",
     [](const QString& d, QString* e) { return readFile(cutNc(d + "/head.nc", 0.1), e); }, ""},
    {"netCDF header only, values never written",
     [](const QString& d, QString* e) {
       return readFile(writeNc(d + "/nofill.nc", {.fill = false, .writeData = false}), e);
     },
     "the depth does not increase at obs 1 (0 m after 0 m)"},
    // A header whose one dimension's name claims 3 GB: the netCDF library
    // would allocate what it says before reading a byte of it.
    {"netCDF header claiming a 3 GB name",
     [](const QString& d, QString* e) {
       const QByteArray header("CDF\x02\0\0\0\0\0\0\0\x0a\0\0\0\x01\xc0\0\0\0obs\0", 24);
       return readFile(writeBytes(d + "/name.nc", header + QByteArray(3000, '\0')), e);
     },
     "a name that does not fit"},
    {"netCDF header only, fill values",
     [](const QString& d, QString* e) { return readFile(writeNc(d + "/fill.nc", {.writeData = false}), e); },
     "never written"},
    // Only a sample flagged not_measured may miss its value.
    {"netCDF measured sample without its value",
     [](const QString& d, QString* e) { return readFile(writeNc(d + "/missing.nc", {.missingValue = true}), e); },
     "obs 2 was never written"},
    {"quality_flag NaN",
     [](const QString& d, QString* e) {
       return readFile(writeNc(d + "/nan.nc", {.flagType = NC_DOUBLE, .flagValue = std::nan("")}), e);
     },
     "not a byte variable"},
    {"quality_flag 1e300",
     [](const QString& d, QString* e) {
       return readFile(writeNc(d + "/big.nc", {.flagType = NC_DOUBLE, .flagValue = 1e300}), e);
     },
     "not a byte variable"},
    {"quality_flag -1e300",
     [](const QString& d, QString* e) {
       return readFile(writeNc(d + "/small.nc", {.flagType = NC_DOUBLE, .flagValue = -1e300}), e);
     },
     "not a byte variable"},
    {"quality_flag byte 7",
     [](const QString& d, QString* e) { return readFile(writeNc(d + "/seven.nc", {.flagValue = 7}), e); },
     "quality_flag 7 at obs 2 is not one of 0 to 3"},
    {"CSV of one line of commas",
     [](const QString& d, QString* e) {
       return readFile(writeBytes(d + "/commas.csv", "# XBT profile\n" + QByteArray(16 << 20, ',')), e);
     },
     "line 2: longer than 4096 bytes"},
    {"CSV header of commas",
     [](const QString& d, QString* e) {
       return readFile(writeBytes(d + "/header.csv", "# XBT profile\n" + QByteArray(4000, ',') + "depth_m\n"), e);
     },
     "more than 32 columns"},
    {"CSV of millions of metadata lines",
     [](const QString& d, QString* e) {
       QByteArray text = "# XBT profile\n";
       text.reserve(12 << 20);
       for (int i = 0; i < 1000000; ++i) text += "# k: v\n";
       return readFile(writeBytes(d + "/meta.csv", text + kColumns), e);
     },
     "more than 200 lines of metadata"},
    {"BATHY cut after 12 groups",
     [](const QString&, QString* e) {
       Bathy b;
       return decodeBathy(firstGroups(12), QDate(2026, 12, 13), &b, e);
     },
     "\"99901\" is not a call sign"},
    {"BATHY cut after 14 groups",
     [](const QString&, QString* e) {
       Bathy b;
       return decodeBathy(firstGroups(14), QDate(2026, 12, 13), &b, e);
     },
     "\"44145\" is not a call sign"},
    {"BATHY cut after 16 groups",
     [](const QString&, QString* e) {
       Bathy b;
       return decodeBathy(firstGroups(16) + "=", QDate(2026, 12, 13), &b, e);
     },
     "\"01124\" is not a call sign"},
    {"BATHY near 0001-01-01",
     [](const QString&, QString* e) {
       Bathy b;
       return decodeBathy(QString::fromLatin1(kReport), QDate(1, 1, 1), &b, e);
     },
     "no year ending in 6 near 0001-01-01"},
    {"BATHY whole, for comparison",
     [](const QString&, QString* e) {
       Bathy b;
       return decodeBathy(QString::fromLatin1(kReport), QDate(2026, 12, 13), &b, e) && b.callSign == "SIMXBT";
     },
     nullptr},
    // 500 m of noise (+-2 deg C) over a smooth profile to 9999 m: the
    // tolerance must grow far to fit 20 levels in the upper 500 m.
    {"BATHY of a noisy 500 m over 10 km",
     [](const QString&, QString* e) {
       Metadata m;
       m.launchUtc = QDateTime(QDate(2026, 12, 13), QTime(1, 2), Qt::UTC);
       m.position = Position{-33.85, 151.2};
       m.ship = QStringLiteral("SIMXBT");
       Profile p(false);
       std::uint32_t seed = 12345;
       int sample = 0;
       for (double z = 0.68; z < 9999; z += 0.68) {
         seed = seed * 1664525u + 1013904223u;
         const double noise = z < 500 ? 4.0 * (seed >> 8) / double(1u << 24) - 2.0 : 0;
         Row r;
         r.sample = ++sample;
         r.depth = z;
         r.value = 2 + 20 * std::exp(-z / 800) + noise;
         p.Append(r);
       }
       QString report;
       BathyChoice choice;
       return encodeBathy(m, p, {}, &report, &choice, e) && choice.levels >= 2;
     },
     nullptr},
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class XbtprofileHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(XbtprofileHostile, RefusedWithItsReason) {
  const Hostile& c = GetParam();
  QTemporaryDir dir;
  QString error;
  const bool accepted = c.run(dir.path(), &error);
  if (!c.because) {
    EXPECT_TRUE(accepted) << error.toStdString();
    return;
  }
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(error.contains(QString::fromLatin1(c.because))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, XbtprofileHostile, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                           std::string n;
                           for (const char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
