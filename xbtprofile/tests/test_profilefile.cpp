// Saved profiles written and read back: the CSV and netCDF forms of the
// same drop (a measured row, a row not measured, the last one ended by the
// time limit; temperature and XSV; with and without time and position)
// read back equal to what was written; the CSV reader around garbled rows;
// files that are no profile.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <netcdf.h>

#include "xbtprofile/csvwriter.h"
#include "xbtprofile/netcdfwriter.h"
#include "xbtprofile/profilefile.h"

namespace {

using namespace xbtprofile;

struct Written {
  Metadata meta;
  Profile rows{false};
};

Written dropOf(bool soundVelocity, bool known) {
  Written w{{}, Profile(soundVelocity)};
  Metadata& m = w.meta;
  if (known) {
    m.launchUtc = QDateTime::fromString(QStringLiteral("2026-12-12T22:16:01.233Z"), Qt::ISODateWithMs);
    m.position = Position{-33.85, 151.2};
    m.positionSource = QStringLiteral("given with --position");
    m.ship = QStringLiteral("VLHJ");
    m.cruise = QStringLiteral("IN2026_V01");
    m.recorder = QStringLiteral("PELIO hardware present");
    m.hardware = QStringLiteral("pelio.pr-10");
    m.serialNumber = QStringLiteral("150");
    m.firmware = QStringLiteral("3.6");
  }
  m.probe = soundVelocity ? QStringLiteral("XSV01") : QStringLiteral("T5");
  m.probeType = soundVelocity ? QString() : QStringLiteral("T-5");
  m.wmoCode = soundVelocity ? 0 : 11;
  m.a = 6.828;
  m.b = 0.00182;
  m.coefficientsSource = QStringLiteral("WMO code table 1770, instrument code 011");
  m.maxDepth = 50;
  m.timeStampMode = QStringLiteral("sample");
  m.software = QStringLiteral("xbtdrop 0.1.0");
  m.status = known ? Status::Complete : Status::Recovered;
  m.statusReason = known ? QString() : QStringLiteral("3 data lines");
  // The second line sits at the range's limit: not measured.
  w.rows.Add(soundVelocity ? "   1      0.68   1520.00   210.500  0:00:0.100\r\n"
                             "   2      1.37   1519.90   204.000  0:00:0.200\r\n"
                             "   3      2.05   1519.80   210.400  0:00:0.300\r\n"
                           : "   1      0.68    24.500    5110.9  0:00:0.100\r\n"
                             "   2      1.37    36.269    3100.0  0:00:0.200\r\n"
                             "   3      2.05    -1.250    9110.9  0:00:0.300\r\n");
  w.rows.SetEndedByTimeLimit(QStringLiteral("Drop ended by time limit, 3 of 40 samples"));
  return w;
}

TEST(XbtprofileFiles, WrittenAndReadBackEqual) {
  QTemporaryDir dir;
  for (const bool netcdf : {false, true}) {
    for (const bool sv : {false, true}) {
      for (const bool known : {true, false}) {
        SCOPED_TRACE(testing::Message() << (netcdf ? "netCDF" : "CSV") << (sv ? " XSV" : " T5") << (known ? "" : " unknown"));
        const Written w = dropOf(sv, known);
        const QString path = dir.filePath(QStringLiteral("p-%1-%2-%3").arg(netcdf).arg(sv).arg(known));
        QString error;
        ASSERT_TRUE(netcdf ? WriteNetcdf(path, w.meta, w.rows, &error) : WriteCsv(path, w.meta, w.rows, false, &error))
            << error.toStdString();
        SavedProfile s;
        ASSERT_TRUE(readProfile(path, &s, &error)) << error.toStdString();
        // Every metadata item as the files write it, and the fields behind them.
        EXPECT_EQ(s.meta.Items(), w.meta.Items());
        EXPECT_EQ(s.meta.status, w.meta.status);
        EXPECT_EQ(s.meta.statusReason, w.meta.statusReason);
        EXPECT_EQ(s.meta.launchUtc, w.meta.launchUtc);
        EXPECT_EQ(s.meta.position.has_value(), known);
        if (known) {
          EXPECT_DOUBLE_EQ(s.meta.position->latitude, -33.85);
          EXPECT_DOUBLE_EQ(s.meta.position->longitude, 151.2);
        }
        EXPECT_EQ(s.meta.ship, w.meta.ship);
        EXPECT_EQ(s.meta.wmoCode, w.meta.wmoCode);
        EXPECT_DOUBLE_EQ(s.meta.a, 6.828);
        EXPECT_DOUBLE_EQ(s.meta.b, 0.00182);
        // Every row: numbers, texts and flags.
        EXPECT_EQ(s.profile.SoundVelocity(), sv);
        EXPECT_EQ(s.unreadRows, 0);
        EXPECT_FALSE(s.profile.EndedByTimeLimit().isEmpty());
        ASSERT_EQ(s.profile.Rows().size(), w.rows.Rows().size());
        for (std::size_t i = 0; i < w.rows.Rows().size(); ++i) {
          const Row& a = s.profile.Rows()[i];
          const Row& b = w.rows.Rows()[i];
          EXPECT_EQ(a.sample, b.sample) << i;
          EXPECT_DOUBLE_EQ(a.depth, b.depth) << i;
          // An unmeasured sample's value (the library's 36.269 or 1520.00
          // stand-in) is not written: it reads back missing, never 0.
          if (b.notMeasured) {
            EXPECT_TRUE(std::isnan(a.value)) << i << ": " << a.value;
            EXPECT_EQ(a.valueText, QString()) << i;
          } else {
            EXPECT_DOUBLE_EQ(a.value, b.value) << i;
            EXPECT_EQ(a.valueText, b.valueText) << i;
          }
          EXPECT_DOUBLE_EQ(a.raw, b.raw) << i;
          EXPECT_EQ(a.depthText, b.depthText) << i;
          EXPECT_EQ(a.rawText, b.rawText) << i;
          EXPECT_EQ(a.notMeasured, b.notMeasured) << i;
          EXPECT_EQ(s.profile.Flag(i), w.rows.Flag(i)) << i;
        }
        // The unmeasured row in the file: the CSV's value field empty, the
        // raw value kept; netCDF's value the variable's fill value.
        if (netcdf) {
          int ncid = -1, var = -1;
          ASSERT_EQ(nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &ncid), NC_NOERR);
          ASSERT_EQ(nc_inq_varid(ncid, sv ? "sound_speed" : "temperature", &var), NC_NOERR);
          double fill = 0, values[3] = {0, 0, 0};
          EXPECT_EQ(nc_get_att_double(ncid, var, "_FillValue", &fill), NC_NOERR);
          EXPECT_EQ(nc_get_var_double(ncid, var, values), NC_NOERR);
          nc_close(ncid);
          EXPECT_EQ(fill, NC_FILL_DOUBLE);
          EXPECT_EQ(values[0], sv ? 1520.0 : 24.5);
          EXPECT_EQ(values[1], fill);
        } else {
          QFile f(path);
          ASSERT_TRUE(f.open(QIODevice::ReadOnly));
          const QByteArray text = f.readAll();
          EXPECT_TRUE(text.contains(sv ? QByteArray(",1.37,,204.000,") : QByteArray(",1.37,,3100.0,"))) << text.toStdString();
        }
        // Written again, the CSV form is the same bytes.
        if (!netcdf) {
          const QString again = path + QStringLiteral("-again");
          ASSERT_TRUE(WriteCsv(again, s.meta, s.profile, false, &error)) << error.toStdString();
          QFile a(path), b(again);
          ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
          EXPECT_EQ(a.readAll().toStdString(), b.readAll().toStdString());
        }
        // The measured points the reports are made of.
        const std::vector<Level> levels = MeasuredLevels(s.profile);
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_DOUBLE_EQ(levels[1].depth, 2.05);
        EXPECT_DOUBLE_EQ(levels[1].temperature, sv ? 1519.8 : -1.25);
      }
    }
  }
}

TEST(XbtprofileFiles, RefusesWhatIsNoProfile) {
  QTemporaryDir dir;
  const QByteArray head = "# XBT profile\n# status: complete\n";
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  QByteArray noise(4096, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
  for (const Case& c : {Case{"empty", {}}, Case{"noise", noise}, Case{"text", "hello\nworld\n"},
                        Case{"no column header", head + "1,0.1,0.68,24.5\n"},
                        Case{"columns without depth", head + "sample,temperature_C\n1,24.5\n"},
                        Case{"netCDF magic then noise", QByteArray("CDF\x01", 4) + noise},
                        Case{"HDF5 magic then noise", QByteArray("\x89HDF\r\n\x1a\n", 8) + noise}}) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    SavedProfile p;
    QString error;
    EXPECT_FALSE(readProfile(path, &p, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
  }
  // Bigger than any profile: refused before it is read (a sparse file).
  const QString huge = dir.filePath(QStringLiteral("huge.csv"));
  QFile f(huge);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(head);
  ASSERT_TRUE(f.resize(kMaxProfileFileBytes + 1));
  f.close();
  SavedProfile p;
  QString error;
  EXPECT_FALSE(readProfile(huge, &p, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("more than"))) << error.toStdString();
  EXPECT_FALSE(readProfile(dir.filePath(QStringLiteral("missing.csv")), &p, &error));
}

TEST(XbtprofileFiles, KeepsGoodRowsAroundGarbledOnes) {
  SavedProfile p;
  QString error;
  ASSERT_TRUE(readProfileCsv("# XBT profile\nsample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag\n"
                             "1,0.1,0.68,24.500,5110.9,,\n2,0.2,x,24.4,5110.9,,\n3,0.3\n"
                             "4,0.4,2.73,nan,5110.9,,\n5,0.5,3.41,24.300,5110.9,,\n"
                             "6,0.6,4.10,24.200,,,ended_by_time_limit\n",
                             &p, &error))
      << error.toStdString();
  ASSERT_EQ(p.profile.Rows().size(), 3u);
  EXPECT_DOUBLE_EQ(p.profile.Rows()[1].depth, 3.41);
  EXPECT_EQ(p.profile.Rows()[1].sample, 5);
  // A raw value not given reads as 0.
  EXPECT_EQ(p.profile.Rows()[2].raw, 0);
  EXPECT_TRUE(p.profile.Rows()[2].rawText.isEmpty());
  EXPECT_EQ(p.unreadRows, 3);
  EXPECT_EQ(p.meta.wmoCode, 0);
  EXPECT_FALSE(p.meta.launchUtc.isValid());
  EXPECT_FALSE(p.profile.EndedByTimeLimit().isEmpty());
}

}  // namespace
