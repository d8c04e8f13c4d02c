// The profiles xbtdrop keeps: a golden drop per probe equation (a fixed
// ocean in, the CSV and netCDF content out), a client killed mid-drop and
// the drop recovered from sondrel, an existing file left alone, sondrel
// crashing mid-drop and the recorder freed with --abort, and the position
// from gpsd. Against sondrel and the recorder simulator as processes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <cmath>
#include <csignal>
#include <netcdf.h>

#include "kit.h"

namespace {

using sondreltest::Recorder;
using sondreltest::Server;
using sondreltest::World;
using xbtdroptest::CsvProfile;
using xbtdroptest::Outcome;
using xbtdroptest::Profiles;
using xbtdroptest::ReadProfile;
using xbtdroptest::Xbtdrop;

const QStringList kPelio{"--model", "pelio", "--insert-delay", "100"};

// The fixed ocean: 25 C at the surface, 0.1 C colder each metre to 200 m;
// sound at 1520 m/s, 0.2 m/s slower each metre.
double OceanTemperature(double depth) { return 25.0 - 0.1 * depth; }
double OceanSoundSpeed(double depth) { return 1520.0 - 0.2 * depth; }

QString WriteOcean(const World& world) {
  const QString path = world.path("ocean.txt");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("0 25.0 1520.0\n200 5.0 1480.0\n");
  return path;
}

// A netCDF file read back through the library.
struct NcFile {
  int id = -1;
  explicit NcFile(const QString& path) {
    if (nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &id) != NC_NOERR) id = -1;
  }
  ~NcFile() {
    if (id >= 0) nc_close(id);
  }
  QString text(int var, const char* name) const {
    size_t len = 0;
    if (nc_inq_attlen(id, var, name, &len) != NC_NOERR) return QStringLiteral("<missing>");
    QByteArray b(static_cast<qsizetype>(len), '\0');
    nc_get_att_text(id, var, name, b.data());
    return QString::fromUtf8(b);
  }
  int var(const char* name) const {
    int v = -1;
    return nc_inq_varid(id, name, &v) == NC_NOERR ? v : -1;
  }
  std::vector<double> doubles(const char* name) const {
    const int v = var(name);
    int dim = -1;
    size_t n = 0;
    if (v < 0 || nc_inq_vardimid(id, v, &dim) != NC_NOERR || nc_inq_dimlen(id, dim, &n) != NC_NOERR) return {};
    std::vector<double> out(n);
    nc_get_var_double(id, v, out.data());
    return out;
  }
  double scalar(const char* name) const {
    double d = 0;
    nc_get_var_double(id, var(name), &d);
    return d;
  }
};

struct GoldenCase {
  const char* probe;
  double a, b;
  const char* code;  // "none": no standard equation, given with --coefficients
  int samples;       // to 30 m by the equation
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.probe; }

class GoldenDrop : public ::testing::TestWithParam<GoldenCase> {};

// A drop with the probe's defaults into both formats: every row's depth is
// the probe's equation at its sample's time, every temperature the fixed
// ocean's at that depth; the metadata say what was used.
TEST_P(GoldenDrop, BothFilesHoldTheProbesEquationAndTheOcean) {
  const GoldenCase& c = GetParam();
  const bool given = QLatin1String(c.code) == QLatin1String("none");
  const bool sv = QString::fromLatin1(c.probe).startsWith(QLatin1String("XSV"));
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, kPelio + QStringList{"--rate", "50", "--profile", WriteOcean(world), "--fall-rate",
                                                QStringLiteral("%1,%2").arg(c.a).arg(c.b)});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());
  QStringList args{"--port", QString::number(server.port()), "--probe", c.probe, "--depth", "30", "--format", "both",
                   "--position", "-33.85,151.2", "--ship", "VLHJ", "--cruise", "IN2026_V01", "--output",
                   world.path("profiles")};
  if (given) args << "--coefficients" << QStringLiteral("%1,%2").arg(c.a).arg(c.b);
  const Outcome r = Xbtdrop(world, args);
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  const QString source = given ? QStringLiteral("given with --coefficients")
                               : QStringLiteral("WMO code table 1770, instrument code %1").arg(c.code);
  EXPECT_TRUE(r.out.contains(QStringLiteral("Probe %1: depth = %2 t - %3 t^2 (%4)").arg(c.probe).arg(c.a).arg(c.b).arg(source)))
      << r.out.toStdString();

  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u) << "no journal left behind, one profile";
  const CsvProfile& p = profiles[0];
  const std::map<QString, QString> expected{
      {"status", "complete"},
      {"latitude", "-33.850000"},
      {"longitude", "151.200000"},
      {"position_source", "given with --position"},
      {"ship_call_sign", "VLHJ"},
      {"cruise", "IN2026_V01"},
      {"probe", c.probe},
      {"wmo_instrument_code", c.code},
      {"fall_rate_equation", "z = a t - b t^2 (z metres, t seconds)"},
      {"fall_rate_a", QString::number(c.a, 'g', 10)},
      {"fall_rate_b", QString::number(c.b, 'g', 10)},
      {"fall_rate_source", source},
      {"max_depth_m", "30.0"},
      {"recorder", "PELIO hardware present"},
      {"recorder_hardware", "pelio.pr-10"},
      {"recorder_serial_number", "150"},
      {"recorder_firmware", "3.6"},
      {"time_stamp_mode", "sample"},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(p.meta.count(key)) << key.toStdString();
    EXPECT_EQ(p.meta.at(key), value) << key.toStdString();
  }
  EXPECT_TRUE(p.meta.at("software").startsWith(QLatin1String("xbtdrop ")));
  const QDateTime launch = QDateTime::fromString(p.meta.at("launch_time_utc"), Qt::ISODateWithMs);
  ASSERT_TRUE(launch.isValid());
  EXPECT_TRUE(QFileInfo(p.path).fileName().startsWith(
      QStringLiteral("xbt-%1-%2").arg(launch.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")), c.probe)));

  EXPECT_EQ(p.columns, sv ? QStringLiteral("sample,elapsed_s,depth_m,sound_speed_m_s,raw_count,time_utc,flag")
                          : QStringLiteral("sample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag"));
  ASSERT_EQ(static_cast<int>(p.rows.size()), c.samples);
  for (int i = 1; i <= c.samples; ++i) {
    const QStringList& row = p.rows[i - 1];
    ASSERT_EQ(row.size(), 7);
    const double t = i / 10.0;
    const double z = c.a * t - c.b * t * t;
    EXPECT_EQ(row[0].toInt(), i);
    EXPECT_DOUBLE_EQ(row[1].toDouble(), t);
    // The library works in single precision and prints centimetres.
    EXPECT_NEAR(row[2].toDouble(), z, 0.01) << i;
    // Temperature to the conversion's thousandth (and the raw value's
    // tenth of an ohm); sound speed to the library's steps of 0.04 m/s.
    if (sv) EXPECT_NEAR(row[3].toDouble(), OceanSoundSpeed(z), 0.05) << i;
    else EXPECT_NEAR(row[3].toDouble(), OceanTemperature(z), 0.005) << i;
    EXPECT_EQ(row[5], launch.addMSecs(i * 100).toString(Qt::ISODateWithMs));
    EXPECT_EQ(row[6], QString());
  }

  // The same profile as CF netCDF, next to it.
  QString ncPath = p.path;
  ncPath.replace(QLatin1String(".csv"), QLatin1String(".nc"));
  NcFile nc(ncPath);
  ASSERT_GE(nc.id, 0) << ncPath.toStdString();
  EXPECT_EQ(nc.text(NC_GLOBAL, "featureType"), QStringLiteral("profile"));
  EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions"), QStringLiteral("CF-1.8"));
  for (const auto& [key, value] : expected) EXPECT_EQ(nc.text(NC_GLOBAL, key.toLatin1().constData()), value) << key.toStdString();
  EXPECT_EQ(nc.text(nc.var("depth"), "standard_name"), QStringLiteral("depth"));
  EXPECT_EQ(nc.text(nc.var("depth"), "positive"), QStringLiteral("down"));
  const char* value = sv ? "sound_speed" : "temperature";
  EXPECT_EQ(nc.text(nc.var(value), "standard_name"),
            sv ? QStringLiteral("speed_of_sound_in_sea_water") : QStringLiteral("sea_water_temperature"));
  EXPECT_EQ(nc.text(nc.var(value), "units"), sv ? QStringLiteral("m s-1") : QStringLiteral("degree_C"));
  EXPECT_EQ(nc.text(nc.var("profile"), "cf_role"), QStringLiteral("profile_id"));
  EXPECT_DOUBLE_EQ(nc.scalar("lat"), -33.85);
  EXPECT_DOUBLE_EQ(nc.scalar("lon"), 151.2);
  EXPECT_DOUBLE_EQ(nc.scalar("time"), launch.toMSecsSinceEpoch() / 1000.0);
  const auto depth = nc.doubles("depth"), temperature = nc.doubles(value), elapsed = nc.doubles("elapsed_time");
  ASSERT_EQ(static_cast<int>(depth.size()), c.samples);
  ASSERT_EQ(temperature.size(), depth.size());
  for (int i = 0; i < c.samples; ++i) {
    EXPECT_DOUBLE_EQ(depth[i], p.rows[i][2].toDouble());
    EXPECT_DOUBLE_EQ(temperature[i], p.rows[i][3].toDouble());
    EXPECT_DOUBLE_EQ(elapsed[i], (i + 1) / 10.0);
  }
  // And common tools read it.
  const QString ncdump = QStandardPaths::findExecutable(QStringLiteral("ncdump"));
  if (!ncdump.isEmpty()) {
    QProcess dump;
    dump.start(ncdump, {"-h", ncPath});
    ASSERT_TRUE(dump.waitForFinished(20000));
    const QString header = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0);
    EXPECT_TRUE(header.contains(QLatin1String(":featureType = \"profile\" ;"))) << header.toStdString();
    EXPECT_TRUE(header.contains(sv ? QLatin1String("sound_speed:standard_name = \"speed_of_sound_in_sea_water\" ;")
                                   : QLatin1String("temperature:standard_name = \"sea_water_temperature\" ;")));
  }
}

// T5 falls 6.828 t - 0.00182 t^2: 30 m after 4.4 s; T11 1.779 t - 0.000255 t^2: after 17.0 s.
// An XSV has no standard equation: the one given, 6.472 t - 0.00216 t^2, after 4.7 s.
INSTANTIATE_TEST_SUITE_P(Xbtdrop, GoldenDrop,
                         ::testing::Values(GoldenCase{"T5", 6.828, 0.00182, "011", 44},
                                           GoldenCase{"T11", 1.779, 0.000255, "071", 170},
                                           GoldenCase{"XSV01", 6.472, 0.00216, "none", 47}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.probe); });

// A whole T11 drop to 1000 m (6166 samples, 617 s by 1.779 t - 0.000255 t^2):
// the recorder library computes each depth from the Configure text, so B
// must reach it whole (0.00026 would put 1000 m 1.9 m deep). Every row's
// depth is the equation at its sample's time within a centimetre (the
// library prints centimetres), and the file claims the B the depths follow.
TEST(Xbtdrop, WholeT11DropFollowsItsEquation) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, kPelio + QStringList{"--rate", "1000", "--fall-rate", "1.779,0.000255"});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());
  const Outcome r = Xbtdrop(world, {"--port", QString::number(server.port()), "--probe", "T11", "--depth", "1000",
                                    "--position", "-33.85,151.2", "--output", world.path("profiles")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u);
  const CsvProfile& p = profiles[0];
  EXPECT_EQ(p.meta.at("fall_rate_b"), QStringLiteral("0.000255"));
  EXPECT_EQ(p.meta.at("wmo_instrument_code"), QStringLiteral("071"));
  ASSERT_GE(p.rows.size(), 6166u);
  double deepest = 0, worst = 0;
  QString worstRow;
  for (const QStringList& row : p.rows) {
    const double t = row[0].toInt() / 10.0;
    const double off = std::fabs(row[2].toDouble() - (1.779 * t - 0.000255 * t * t));
    if (off > worst) {
      worst = off;
      worstRow = row.join(QLatin1Char(','));
    }
    deepest = std::max(deepest, row[2].toDouble());
  }
  EXPECT_LE(worst, 0.01) << "furthest from the equation: " << worstRow.toStdString();
  EXPECT_GE(deepest, 1000.0);
}

int DataRows(const QString& path) { return static_cast<int>(ReadProfile(path).rows.size()); }

// Killed mid-drop: the rows so far are on disk, in a file named and marked
// partial; the file the user named is left alone; --recover then gives the
// whole drop from sondrel.
TEST(Xbtdrop, KilledMidDropLeavesItsRowsAndRecoverGivesTheWholeDrop) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  const QString mine = world.path("profiles/mine.csv");
  {
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier profile\n");
  }
  Recorder recorder(world, kPelio + QStringList{"--rate", "20"});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  // Its log's DATA lines tell when it holds the whole drop.
  server.start({QStringLiteral("--headless"), QStringLiteral("--log-data")});
  ASSERT_TRUE(server.waitServing());
  QProcess p;
  p.setProcessEnvironment(world.environment());
  p.start(QStringLiteral(XBTDROP_PROGRAM), {"--port", QString::number(server.port()), "--probe", "t5", "--depth",
                                            "100", "--position", "none", "--output", mine});
  const QString journal = world.path("profiles/mine-2-partial.csv");
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return DataRows(journal) >= 20 || p.state() == QProcess::NotRunning; }, 60000))
      << p.readAllStandardOutput().toStdString();
  ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
  p.kill();
  p.waitForFinished(5000);
  EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput())
                  .contains(QStringLiteral("%1 exists already: writing to %2 instead")
                                .arg(world.path("profiles/mine"), world.path("profiles/mine-2"))));

  const CsvProfile killed = ReadProfile(journal);
  ASSERT_GE(killed.rows.size(), 20u);
  EXPECT_TRUE(killed.meta.at("status").startsWith(QLatin1String("partial: recording")));
  for (std::size_t i = 0; i < killed.rows.size(); ++i) EXPECT_EQ(killed.rows[i][0].toInt(), static_cast<int>(i) + 1);
  QFile original(mine);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), QByteArray("an earlier profile\n"));

  // The recorder finishes the drop for sondrel, which keeps every line
  // (serial 150: the recorder's first line is no sample).
  QString end;
  ASSERT_TRUE(recorder.waitEvent("drop-end", 60000, &end));
  const int samples = end.section('=', 1).toInt() - 1;
  ASSERT_TRUE(server.waitLogLine(QStringLiteral("Message Head \"DATA\""), 20000, samples));

  const Outcome r = Xbtdrop(world, {"--port", QString::number(server.port()), "--recover", "--output", world.path("profiles")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  const auto recovered = Profiles(world.path("profiles"), QStringLiteral("xbt-recovered-*-T5.csv"));
  ASSERT_EQ(recovered.size(), 1u) << r.out.toStdString();
  const CsvProfile& whole = recovered[0];
  EXPECT_TRUE(whole.meta.at("status").startsWith(QStringLiteral("recovered: %1 data lines").arg(samples)))
      << whole.meta.at("status").toStdString();
  EXPECT_EQ(whole.meta.at("probe"), QStringLiteral("T5"));
  EXPECT_EQ(whole.meta.at("fall_rate_a"), QStringLiteral("6.828"));
  EXPECT_EQ(whole.meta.at("launch_time_utc"), QStringLiteral("unknown"));
  ASSERT_EQ(static_cast<int>(whole.rows.size()), samples);
  EXPECT_GE(whole.rows.back()[2].toDouble(), 100.0);
  // The rows the killed client kept are the drop's first rows, value for value.
  for (std::size_t i = 0; i < killed.rows.size(); ++i)
    for (int field : {0, 1, 2, 3, 4}) EXPECT_EQ(killed.rows[i][field], whole.rows[i][field]) << i;
}

// sondrel dies mid-drop and leaves the recorder in it; the one started
// again is told to abort it, and the next drop runs whole.
TEST(Xbtdrop, AfterAServerCrashAbortFreesTheRecorderForANewDrop) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, kPelio);
  ASSERT_TRUE(recorder.ready());
  auto server = std::make_unique<Server>(world);
  server->start();
  ASSERT_TRUE(server->waitServing());
  QProcess p;
  p.setProcessEnvironment(world.environment());
  p.start(QStringLiteral(XBTDROP_PROGRAM), {"--port", QString::number(server->port()), "--probe", "t5", "--depth",
                                            "400", "--position", "none", "--output", world.path("profiles")});
  ASSERT_TRUE(sondreltest::PumpUntil([&] {
    const auto journals = Profiles(world.path("profiles"), QStringLiteral("*-partial.csv"));
    return (!journals.empty() && journals[0].rows.size() >= 10) || p.state() == QProcess::NotRunning;
  }, 60000));
  server->signal(SIGKILL);
  ASSERT_TRUE(server->waitExit());
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QLatin1String("sondrel closed the connection")));
  EXPECT_FALSE(recorder.hasEvent("drop-end")) << "the recorder is still in its drop";

  server = std::make_unique<Server>(world);
  server->start();
  ASSERT_TRUE(server->waitServing());
  const Outcome aborted = Xbtdrop(world, {"--port", QString::number(server->port()), "--abort"});
  EXPECT_EQ(aborted.status, 0) << aborted.err.toStdString() << aborted.out.toStdString();
  EXPECT_TRUE(aborted.out.contains(QLatin1String("ready for a new drop"))) << aborted.out.toStdString();
  EXPECT_TRUE(recorder.waitEvent("drop-aborted"));

  const Outcome next = Xbtdrop(world, {"--port", QString::number(server->port()), "--probe", "t5", "--depth", "20",
                                       "--position", "none", "--output", world.path("profiles")});
  EXPECT_EQ(next.status, 0) << next.err.toStdString() << next.out.toStdString();
  const auto complete = Profiles(world.path("profiles"), QStringLiteral("xbt-*Z-T5.csv"));
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].meta.at("status"), QStringLiteral("complete"));
}

// The position from gpsd when one runs (fed by gpsfake with a short NMEA
// log), none when none runs.
QByteArray Nmea(const char* sentence) {
  unsigned char sum = 0;
  for (const char* c = sentence; *c; ++c) sum ^= static_cast<unsigned char>(*c);
  return QByteArray("$") + sentence + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

CsvProfile DropWithGpsd(const World& world, const QString& gpsd) {
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, kPelio + QStringList{"--rate", "50"});
  if (!recorder.ready()) return {};
  Server server(world);
  server.start();
  if (!server.waitServing()) return {};
  const Outcome r = Xbtdrop(world, {"--port", QString::number(server.port()), "--probe", "t5", "--depth", "10",
                                    "--gpsd", gpsd, "--output", world.path("profiles")});
  EXPECT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  const auto profiles = Profiles(world.path("profiles"));
  return profiles.size() == 1 ? profiles[0] : CsvProfile{};
}

TEST(Xbtdrop, PositionFromGpsd) {
  const QString gpsfake = QStandardPaths::findExecutable(QStringLiteral("gpsfake"));
  const QString gpsd = QStandardPaths::findExecutable(QStringLiteral("gpsd"), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
  if (gpsfake.isEmpty() || gpsd.isEmpty())
    GTEST_SKIP() << "gpsfake or gpsd is not installed (Debian packages gpsd-clients and gpsd; scripts/setup.sh installs them)";
  World world(0.2);
  const QString log = world.path("fix.nmea");
  {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Nmea("GPGGA,221000.00,4807.0380,N,01131.0000,W,1,08,0.9,545.4,M,46.9,M,,") +
            Nmea("GPRMC,221000.00,A,4807.0380,N,01131.0000,W,000.0,054.7,121226,,,A"));
  }
  const int port = sondreltest::FreePort();
  QProcess fake;
  QProcessEnvironment env = world.environment();
  env.insert(QStringLiteral("PATH"), QFileInfo(gpsd).absolutePath() + ":" + env.value(QStringLiteral("PATH")));
  fake.setProcessEnvironment(env);
  fake.start(gpsfake, {"-q", "-n", "-c", "0.1", "-P", QString::number(port), log});
  ASSERT_TRUE(fake.waitForStarted(10000));
  ASSERT_TRUE(sondreltest::PumpUntil([&] {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return s.waitForConnected(200);
  }, 20000)) << fake.readAllStandardError().toStdString();

  const CsvProfile p = DropWithGpsd(world, QStringLiteral("127.0.0.1:%1").arg(port));
  fake.terminate();
  fake.waitForFinished(10000);
  ASSERT_FALSE(p.path.isEmpty());
  EXPECT_EQ(p.meta.at("latitude"), QStringLiteral("48.117300"));
  EXPECT_EQ(p.meta.at("longitude"), QStringLiteral("-11.516667"));
  EXPECT_EQ(p.meta.at("position_source"), QStringLiteral("gpsd at 127.0.0.1:%1").arg(port));
}

// Also: the ship and cruise of an earlier run are remembered.
TEST(Xbtdrop, NoPositionWithoutGpsdAndTheShipAsRemembered) {
  World world(0.2);
  const int port = sondreltest::FreePort();
  const Outcome earlier = Xbtdrop(world, {"--ship", "VLHJ", "--cruise", "IN2026_V01", "--port",
                                          QString::number(sondreltest::FreePort()), "--connect-timeout", "1"});
  EXPECT_EQ(earlier.status, 1) << "no sondrel there";
  const CsvProfile p = DropWithGpsd(world, QStringLiteral("127.0.0.1:%1").arg(port));
  ASSERT_FALSE(p.path.isEmpty());
  EXPECT_EQ(p.meta.at("latitude"), QStringLiteral("unknown"));
  EXPECT_EQ(p.meta.at("longitude"), QStringLiteral("unknown"));
  EXPECT_TRUE(p.meta.at("position_source").startsWith(QStringLiteral("none (no gpsd at 127.0.0.1:%1").arg(port)))
      << p.meta.at("position_source").toStdString();
  EXPECT_EQ(p.meta.at("ship_call_sign"), QStringLiteral("VLHJ"));
  EXPECT_EQ(p.meta.at("cruise"), QStringLiteral("IN2026_V01"));
}

}  // namespace
