// Saved profiles read back: files written by xbtdrop's own CSV and netCDF
// writers (a measured row, a row not measured, an XSV profile, a profile
// without time and position), and files that are no profile.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "xbtdrop/csvwriter.h"
#include "xbtdrop/netcdfwriter.h"
#include "xbtreport/profilefile.h"

namespace {

struct Written {
  xbtdrop::Metadata meta;
  xbtdrop::Profile rows{false};
};

Written dropOf(bool soundVelocity, bool known) {
  Written w{{}, xbtdrop::Profile(soundVelocity)};
  xbtdrop::Metadata& m = w.meta;
  if (known) {
    m.launchUtc = QDateTime::fromString(QStringLiteral("2026-12-12T22:16:01.233Z"), Qt::ISODateWithMs);
    m.position = xbtdrop::Position{-33.85, 151.2};
    m.ship = QStringLiteral("VLHJ");
    m.cruise = QStringLiteral("IN2026_V01");
  }
  m.probe = soundVelocity ? QStringLiteral("XSV01") : QStringLiteral("T5");
  m.wmoCode = soundVelocity ? 0 : 11;
  m.a = 6.828;
  m.b = 0.00182;
  m.maxDepth = 50;
  m.timeStampMode = QStringLiteral("sample");
  m.status = known ? xbtdrop::Status::Complete : xbtdrop::Status::Recovered;
  m.statusReason = known ? QString() : QStringLiteral("3 data lines");
  // The second line sits at the range's limit: not measured.
  w.rows.Add(soundVelocity ? "   1      0.68   1520.00   210.500  0:00:0.100\r\n"
                             "   2      1.37   1519.90   204.000  0:00:0.200\r\n"
                             "   3      2.05   1519.80   210.400  0:00:0.300\r\n"
                           : "   1      0.68    24.500    5110.9  0:00:0.100\r\n"
                             "   2      1.37    36.269    3100.0  0:00:0.200\r\n"
                             "   3      2.05    -1.250    9110.9  0:00:0.300\r\n");
  return w;
}

TEST(XbtreportProfileFile, ReadsWhatXbtdropWrites) {
  QTemporaryDir dir;
  for (const bool netcdf : {false, true}) {
    for (const bool sv : {false, true}) {
      for (const bool known : {true, false}) {
        SCOPED_TRACE(testing::Message() << (netcdf ? "netCDF" : "CSV") << (sv ? " XSV" : " T5") << (known ? "" : " unknown"));
        const Written w = dropOf(sv, known);
        const QString path = dir.filePath(QStringLiteral("p-%1-%2-%3").arg(netcdf).arg(sv).arg(known));
        QString error;
        ASSERT_TRUE(netcdf ? xbtdrop::WriteNetcdf(path, w.meta, w.rows, &error)
                           : xbtdrop::WriteCsv(path, w.meta, w.rows, false, &error))
            << error.toStdString();
        xbtreport::Profile p;
        ASSERT_TRUE(xbtreport::readProfile(path, &p, &error)) << error.toStdString();
        EXPECT_EQ(p.status, w.meta.StatusText());
        EXPECT_EQ(p.launchUtc, w.meta.launchUtc);
        EXPECT_EQ(p.hasPosition, known);
        EXPECT_DOUBLE_EQ(p.latitude, known ? -33.85 : 0);
        EXPECT_DOUBLE_EQ(p.longitude, known ? 151.2 : 0);
        EXPECT_EQ(p.callSign, known ? QStringLiteral("VLHJ") : QString());
        EXPECT_EQ(p.cruise, known ? QStringLiteral("IN2026_V01") : QString());
        EXPECT_EQ(p.probe, w.meta.probe);
        EXPECT_EQ(p.wmoInstrumentCode, sv ? -1 : 11);
        EXPECT_DOUBLE_EQ(p.maxDepth, 50);
        EXPECT_EQ(p.soundSpeed, sv);
        EXPECT_EQ(p.leftOut, 1);
        ASSERT_EQ(p.samples.size(), 2u);
        EXPECT_DOUBLE_EQ(p.samples[0].depth, 0.68);
        EXPECT_DOUBLE_EQ(p.samples[1].depth, 2.05);
        EXPECT_DOUBLE_EQ(p.samples[0].temperature, sv ? 1520.0 : 24.5);
        EXPECT_DOUBLE_EQ(p.samples[1].temperature, sv ? 1519.8 : -1.25);
      }
    }
  }
}

TEST(XbtreportProfileFile, RefusesWhatIsNoProfile) {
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
    xbtreport::Profile p;
    QString error;
    EXPECT_FALSE(xbtreport::readProfile(path, &p, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
  }
  // Bigger than any profile: refused before it is read (a sparse file).
  const QString huge = dir.filePath(QStringLiteral("huge.csv"));
  QFile f(huge);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(head);
  ASSERT_TRUE(f.resize(xbtreport::kMaxProfileFileBytes + 1));
  f.close();
  xbtreport::Profile p;
  QString error;
  EXPECT_FALSE(xbtreport::readProfile(huge, &p, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("more than"))) << error.toStdString();
  EXPECT_FALSE(xbtreport::readProfile(dir.filePath(QStringLiteral("missing.csv")), &p, &error));
}

TEST(XbtreportProfileFile, KeepsGoodRowsAroundGarbledOnes) {
  xbtreport::Profile p;
  QString error;
  ASSERT_TRUE(xbtreport::readProfileCsv("# XBT profile\nsample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag\n"
                                        "1,0.1,0.68,24.500,5110.9,,\n2,0.2,x,24.4,5110.9,,\n3,0.3\n"
                                        "4,0.4,2.73,nan,5110.9,,\n5,0.5,3.41,24.300,5110.9,,ended_by_time_limit\n",
                                        &p, &error))
      << error.toStdString();
  ASSERT_EQ(p.samples.size(), 2u);
  EXPECT_DOUBLE_EQ(p.samples[1].depth, 3.41);
  EXPECT_EQ(p.leftOut, 3);
  EXPECT_EQ(p.wmoInstrumentCode, -1);
  EXPECT_FALSE(p.launchUtc.isValid());
}

}  // namespace
