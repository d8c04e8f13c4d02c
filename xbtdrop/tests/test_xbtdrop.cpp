// xbtdrop as its users run it: against sondrel (headless, a free port) and
// the recorder simulator, each in the test's own world. One whole drop at
// real time; the failures at a time scale of 0.2.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <map>

#include "corvane/tests/kit.h"
#include "kit.h"

namespace {

using sondreltest::Client;
using sondreltest::Frame;
using sondreltest::Recorder;
using sondreltest::Server;
using sondreltest::World;

using xbtdroptest::CsvProfile;
using xbtdroptest::Outcome;
using xbtdroptest::Profiles;
using xbtdroptest::Xbtdrop;

TEST(Xbtdrop, WholeDropAtRealTimeWritesTheSimulatedOcean) {
  // A time scale of 1.0 runs the simulated drop at real time, which the per-sample timestamps
  // below depend on.
  World world(1.0);
  QDir().mkpath(world.path("profiles"));
  // The simulated probe falls as a T5 does.
  Recorder recorder(world, {"--model", "pelio", "--drop-log", world.path("droplog"), "--fall-rate", "6.828,0.00182"});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());

  // The probe and fall-rate options match the recorder's, so depth from xbtdrop's equation can be
  // compared with the simulator's depth.
  const Outcome r = Xbtdrop(world, {"--port", QString::number(server.port()), "--probe", "t5", "--depth", "30",
                                "--output", world.path("profiles")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  // A successful drop writes nothing at all to standard error.
  EXPECT_EQ(r.err, QString());
  // Each step's wording is checked, including the exact sample count and depth range of this 30 m
  // drop.
  for (const char* step : {"[1/6] Hardware query", "PELIO hardware present", "PELIO T5 is set up", "Pass preload checks",
                           "Probe insertion detected", "Pass prelaunch checks", "Pass commence launch",
                           "Drop complete: 44 data lines from 0.68 m to 30.01 m", "Profile written to "})
    EXPECT_TRUE(r.out.contains(QLatin1String(step))) << step << "\n" << r.out.toStdString();

  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u);
  const CsvProfile& profile = profiles[0];
  EXPECT_TRUE(profile.path.endsWith(QLatin1String("-T5.csv"))) << profile.path.toStdString();
  // 44 samples at ten per second is 4.4 s of fall. The T5 equation with these coefficients reaches
  // about 30 m by then, which is where the drop stops.
  ASSERT_EQ(profile.rows.size(), 44u);  // a T5 by its own equation
  EXPECT_EQ(profile.columns, QStringLiteral("sample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag"));
  EXPECT_EQ(profile.meta.at("status"), QStringLiteral("complete"));
  // launch_time_utc anchors every row's time_utc below, so it must parse with milliseconds.
  const QDateTime launch = QDateTime::fromString(profile.meta.at("launch_time_utc"), Qt::ISODateWithMs);
  ASSERT_TRUE(launch.isValid()) << profile.meta.at("launch_time_utc").toStdString();

  // The simulator's log of the ocean it played, sample by sample.
  std::map<int, QStringList> truth;
  QFile log(world.path("droplog"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  for (const QString& l : QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts))
    if (!l.startsWith('#')) truth[l.section(' ', 1, 1).toInt()] = l.split(' ');
  for (int i = 1; i <= static_cast<int>(profile.rows.size()); ++i) {
    const QStringList& row = profile.rows[i - 1];
    ASSERT_EQ(row.size(), 7) << row.join(',').toStdString();
    ASSERT_TRUE(truth.count(i)) << i;
    const QStringList& t = truth[i];  // line sample time depth temperature raw
    EXPECT_EQ(row[0].toInt(), i);
    // Samples come ten per second, so elapsed is the sample number over ten to one decimal. For
    // example, sample 12 gives "1.2".
    EXPECT_EQ(row[1], QString::number(i / 10.0, 'f', 1)) << i;
    // The tolerances cover rounding in the CSV's printed decimals rather than any modelling
    // difference.
    EXPECT_NEAR(row[2].toDouble(), t[3].toDouble(), 0.006) << i;
    EXPECT_NEAR(row[3].toDouble(), t[4].toDouble(), 0.002) << i;
    EXPECT_NEAR(row[4].toDouble(), t[5].toDouble(), 0.05) << i;
    // Each row's time is the launch plus 100 ms per sample. For example, sample 5 is launch + 500
    // ms, to the millisecond.
    EXPECT_EQ(row[5], launch.addMSecs(i * 100).toString(Qt::ISODateWithMs)) << i;
    EXPECT_EQ(row[6], QString()) << i;
  }
  // A clean drop prints no not-measured summary.
  EXPECT_FALSE(r.out.contains(QLatin1String("not measured")));
}

// Lines the recorder garbled mid-drop are samples at the range's limit:
// the drop goes on, numbered and placed right, and the file flags them.
TEST(Xbtdrop, GarbledLinesAreFlaggedNotMeasured) {
  // A scale of 0.2 speeds the simulated clock so the 100 m drop fits the time-outs below.
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, {"--model", "pelio", "--insert-delay", "100", "--transcript", world.path("transcript")});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());
  // Run through QProcess rather than Xbtdrop because the test has to act on the recorder while the
  // drop is in progress.
  QProcess p;
  p.setProcessEnvironment(world.environment());
  p.start(QStringLiteral(XBTDROP_PROGRAM), {"--port", QString::number(server.port()), "--probe", "t5", "--depth", "100",
                                            "--output", world.path("profiles")});
  // The transcript's data lines the recorder garbled ("tx", symbols, CR LF).
  static const QRegularExpression garbled(QStringLiteral("^\\S+ tx [^0-9A-Za-z?\\s]+\\\\r\\\\n$"));
  // Rereads the whole transcript on each call. If the file cannot be opened, the read is empty and
  // the count is 0.
  const auto garbledLines = [&] {
    QFile f(world.path("transcript"));
    f.open(QIODevice::ReadOnly);
    int n = 0;
    for (const QString& l : QString::fromLatin1(f.readAll()).split('\n'))
      if (garbled.match(l).hasMatch()) ++n;
    return n;
  };
  // The garbage must start after the drop begins, or the recorder would garble status lines
  // instead of data.
  ASSERT_TRUE(recorder.waitEvent("drop-start", 60000));
  // Past the drop's status lines: a few data lines in.
  static const QRegularExpression data(QStringLiteral("\\n\\S+ tx \\d+\\.\\d\\\\r\\\\n"));
  const auto dataLines = [&] {
    QFile f(world.path("transcript"));
    f.open(QIODevice::ReadOnly);
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(data));
  };
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return dataLines() >= 5; }, 10000));
  // Garbage is switched on only until the first garbled line shows, giving a short burst inside
  // the drop rather than a ruined one.
  recorder.control("garbage on");
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return garbledLines() > 0; }, 5000));
  recorder.control("garbage off");
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 60000));
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();

  // Counted after the process has ended, so every garbled line the recorder sent is included.
  const int n = garbledLines();
  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u);
  const auto& rows = profiles[0].rows;
  // Garbled lines still take their place in the numbering, so the row count equals a clean 100 m
  // drop's.
  ASSERT_EQ(rows.size(), 148u);  // a T5 to 100 m: none lost, none added
  int flagged = 0;
  for (int i = 1; i <= static_cast<int>(rows.size()); ++i) {
    const QStringList& row = rows[i - 1];
    ASSERT_EQ(row.size(), 7) << row.join(',').toStdString();
    EXPECT_EQ(row[0].toInt(), i);
    // A flagged row keeps the raw reading but leaves temperature empty.
    if (row[6] == QLatin1String("not_measured")) {
      ++flagged;
      // The raw value stays; the library's 36.269 stand-in is no temperature.
      EXPECT_EQ(row[4], QStringLiteral("3100.0")) << row.join(',').toStdString();
      EXPECT_EQ(row[3], QString()) << row.join(',').toStdString();
    } else {
      EXPECT_EQ(row[6], QString()) << row.join(',').toStdString();
    }
  }
  // Exactly one flagged row per garbled transcript line, so none were dropped or double-counted.
  EXPECT_EQ(flagged, n);
  // Singular for one: n = 1 expects "1 line not measured", n = 3 expects "3 lines not measured".
  EXPECT_TRUE(out.contains(QStringLiteral("%1 line%2 not measured").arg(n).arg(n == 1 ? "" : "s"))) << out.toStdString();
}

// ---------------------------------------------------------------------------

struct FailureCase {
  // Printed by PrintTo and used as the generated test name, so it must be a valid identifier and
  // unique.
  const char* name;
  // When false, nothing listens on the FreePort the test picks.
  bool server;
  QStringList recorder;  // the simulator's options; empty: no recorder
  bool holder;           // another client holds authority first
  QStringList args;
  const char* error;     // part of the message on standard error
  int rows;              // data lines written, -1: no file
};

// Makes gtest name the failing case instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class XbtdropFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(XbtdropFails, WithAClearMessage) {
  const FailureCase& c = GetParam();
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  std::unique_ptr<Recorder> recorder;
  if (!c.recorder.isEmpty()) {
    recorder = std::make_unique<Recorder>(world, c.recorder);
    ASSERT_TRUE(recorder->ready());
  }
  Server server(world);
  // Used as is only when no server starts; otherwise it is replaced by the server's own port.
  int port = sondreltest::FreePort();
  std::unique_ptr<Client> holder;
  if (c.server) {
    server.start();
    ASSERT_TRUE(server.waitServing());
    port = server.port();
    // The holder's Configure is answered before xbtdrop connects, and the client object lives
    // until the test ends, so it keeps holding while xbtdrop runs.
    if (c.holder) {
      holder = std::make_unique<Client>(port);
      holder->Send("CONT", "Configure");
      ASSERT_EQ(holder->ReadFrame(), Frame("CONT", "No hardware available"));
    }
  }
  // Every case gets the port and output directory, with the case's own arguments appended after
  // them.
  const Outcome r = Xbtdrop(world, QStringList{"--port", QString::number(port), "--output", world.path("profiles")} + c.args);
  EXPECT_EQ(r.status, 1) << r.out.toStdString();
  // Every failure message carries the program-name prefix and goes to standard error with status
  // 1.
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("xbtdrop: ")) && r.err.contains(QLatin1String(c.error)))
      << r.err.toStdString();
  const auto profiles = Profiles(world.path("profiles"));
  if (c.rows < 0) {
    EXPECT_TRUE(profiles.empty());
  } else {
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(static_cast<int>(profiles[0].rows.size()), c.rows);
    EXPECT_TRUE(profiles[0].path.endsWith(QLatin1String("-partial.csv"))) << profiles[0].path.toStdString();
    // The file's status repeats the error without its 9-character "xbtdrop: " prefix and trailing
    // newline. For example, "xbtdrop: the data stopped...\n" becomes "partial: the data
    // stopped...".
    EXPECT_EQ(profiles[0].meta.at("status"), QStringLiteral("partial: ") + r.err.mid(9).trimmed());
    // A partial file is always announced on standard output, together with the abort sent to the
    // recorder.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Profile so far (%1 data lines").arg(c.rows))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("The recorder was told to abort the drop.")));
  }
}

// The recorder options most cases share: a PELIO recorder whose probe is inserted after a delay of
// 100.
const QStringList kPelio{"--model", "pelio", "--insert-delay", "100"};

// The cases run in the listed order of the failures a drop meets, from no server through the data
// stopping early.
INSTANTIATE_TEST_SUITE_P(
    Xbtdrop, XbtdropFails,
    ::testing::Values(
        FailureCase{"NoServer", false, {}, false, {"--connect-timeout", "2"}, "cannot reach sondrel at 127.0.0.1:", -1},
        FailureCase{"NoRecorder", true, {}, false, {}, "Hardware query: sondrel answered \"No hardware detected\": no recorder answered. Likely causes: no recorder "
                    "in the serial device map", -1},
        FailureCase{"AnotherClientHoldsAuthority", true, kPelio, true, {}, "another client holds authority", -1},
        FailureCase{"CanisterInTheLauncher", true, kPelio + QStringList{"--canister", "on"}, false, {},
                    "the launcher holds a canister already", -1},
        FailureCase{"ProbeNeverLoaded", true, {"--model", "pelio", "--insert-delay", "-1"}, false,
                    {"--insert-timeout", "3"}, "no probe was loaded into the launcher within 3 s", -1},
        FailureCase{"PrelaunchFails", true, kPelio + QStringList{"--prelaunch", "fail"}, false, {},
                    "Prelaunch checks: sondrel answered \"Fail prelaunch checks\"", -1},
        // Serial 150 leaves the first line out: 20 lines are 19 samples.
        FailureCase{"DataStopEarly", true, kPelio + QStringList{"--stop-after", "20"}, false, {"--depth", "100"},
                    "the data stopped at 12.70 m, before the maximum depth of 100.0 m", 19}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Xbtdrop, InterruptedDropAbortsTheRecorderAndKeepsWhatArrived) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  Recorder recorder(world, kPelio);
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());
  QProcess p;
  p.setProcessEnvironment(world.environment());
  // No --probe here, so the drop uses the program's default probe; a 300 m depth keeps it running
  // well past the 45-line point.
  p.start(QStringLiteral(XBTDROP_PROGRAM),
          {"--port", QString::number(server.port()), "--depth", "300", "--output", world.path("profiles")});
  QByteArray out;
  // Collects standard output until the progress line reports 45 lines, or the process has already
  // exited.
  ASSERT_TRUE(sondreltest::PumpUntil([&] {
    out += p.readAllStandardOutput();
    return out.contains("(45 lines)") || p.state() == QProcess::NotRunning;
  }, 60000)) << out.toStdString();
  // QProcess reports pid 0 once the process has ended, so a zero means the drop finished before it
  // could be interrupted.
  const qint64 pid = p.processId();
  ASSERT_GT(pid, 0) << "xbtdrop ended before it was interrupted:\n" << out.toStdString()
                    << p.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(pid), SIGINT);
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
  out += p.readAllStandardOutput();
  // 130 is the shell convention of 128 plus SIGINT's number 2.
  EXPECT_EQ(p.exitCode(), 130);
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()), QStringLiteral("xbtdrop: interrupted\n"));
  EXPECT_TRUE(out.contains("The recorder was told to abort the drop.")) << out.toStdString();
  EXPECT_TRUE(recorder.waitEvent("drop-aborted"));
  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u);
  // At least 45, since more lines can arrive between the progress report and the signal.
  EXPECT_GE(profiles[0].rows.size(), 45u);
  EXPECT_EQ(profiles[0].meta.at("status"), QStringLiteral("partial: interrupted"));
}

// Lines that come too slowly: the library ends the drop at its time limit
// and says so; the user is told, and the file's last row is marked.
TEST(Xbtdrop, ADropEndedByTheTimeLimitIsReportedAndMarked) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  // A rate of 2 sends lines too slowly for the library's time limit, so the drop ends before 20 m.
  Recorder recorder(world, kPelio + QStringList{"--rate", "2"});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing());
  const Outcome r = Xbtdrop(world, {"--port", QString::number(server.port()), "--probe", "t5", "--depth", "20",
                                "--output", world.path("profiles")});
  EXPECT_EQ(r.status, 1) << r.out.toStdString();
  static const QRegularExpression report(
      QStringLiteral("^xbtdrop: the recorder's lines came too slowly: Drop ended by time limit, (\\d+) of (\\d+) samples\n$"));
  const QRegularExpressionMatch m = report.match(r.err);
  ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
  EXPECT_LT(m.captured(1).toInt(), m.captured(2).toInt());
  const auto profiles = Profiles(world.path("profiles"));
  ASSERT_EQ(profiles.size(), 1u);
  // Serial 150: the recorder's first line is no row.
  EXPECT_EQ(static_cast<int>(profiles[0].rows.size()), m.captured(1).toInt() - 1);
  ASSERT_FALSE(profiles[0].rows.empty());
  // Only the last row carries the flag, in its final column.
  EXPECT_EQ(profiles[0].rows.back().last(), QStringLiteral("ended_by_time_limit"));
}

struct UsageCase {
  const char* name;
  QStringList args;
  const char* error;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class XbtdropUsage : public ::testing::TestWithParam<UsageCase> {};

// Status 2 and the usage text tell a bad command line apart from a failed drop (status 1).
TEST_P(XbtdropUsage, RefusedBeforeAnythingIsSent) {
  World world(1.0);
  const Outcome r = Xbtdrop(world, GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("xbtdrop: ") + GetParam().error)) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: xbtdrop")));
}

// Each case checks only the start of standard error, and the message must come first, straight
// after the prefix.
INSTANTIATE_TEST_SUITE_P(
    Xbtdrop, XbtdropUsage,
    ::testing::Values(UsageCase{"UnknownProbe", {"--probe", "T99"}, "unknown probe: T99"},
                      UsageCase{"DepthBeyondReach", {"--coefficients", "1,0.01", "--depth", "100"},
                                "with A 1 and B 0.01 the probe never reaches 100 m"},
                      UsageCase{"BadCoefficients", {"--coefficients", "6.691"}, "--coefficients needs A,B"},
                      UsageCase{"NoStandardEquation", {"--probe", "xsv01"}, "XSV01 has no standard fall-rate equation"},
                      UsageCase{"StandardEquationShort", {"--probe", "t11", "--depth", "3200"}, "a T11 probe (A 1.779, B 0.000255) never reaches 3200 m"},
                      UsageCase{"BadFormat", {"--format", "xls"}, "--format needs csv, netcdf or both"},
                      UsageCase{"BadPosition", {"--position", "91,0"}, "--position needs LAT,LON"},
                      UsageCase{"DepthTooGreat", {"--depth", "5000"}, "--depth needs metres"},
                      UsageCase{"BadAddress", {"--recorder", "network:10.1.300.7"}, "not an IPv4 address"},
                      UsageCase{"UnknownArgument", {"--fast"}, "unknown argument: --fast"},
                      UsageCase{"SendWhat", {"--send", "telex"}, "--send needs iridium or argos"},
                      UsageCase{"SendRecovered", {"--recover", "--send", "iridium"}, "--send and --send-outbox go with a drop only"},
                      UsageCase{"RecorderCode", {"--recorder-code", "100"}, "--recorder-code needs a code of table 4770"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(Xbtdrop, HelpNamesTheDefaults) {
  World world(1.0);
  const Outcome r = Xbtdrop(world, {"--help"});
  EXPECT_EQ(r.status, 0);
  // Checks that the defaults are shown, not only the option names.
  for (const char* part : {"(default DEEPBLUE)", "T5 6.828,0.00182", "(default 760", "(default 58295)", "--recover", "--abort",
                           "--send iridium|argos", "--send-outbox", "(default 127.0.0.1:58296)"})
    EXPECT_TRUE(r.out.contains(QLatin1String(part))) << part;
  const Outcome v = Xbtdrop(world, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(v.out.startsWith(QLatin1String("xbtdrop (OxarXBT) "))) << v.out.toStdString();
}

// Pointed at corvane, or at a port nobody serves: every mode ends with a
// sentence that names what it found (within the test's time-out), and no
// file.
TEST(Xbtdrop, TellsTheWrongServerAndNoServer) {
  World world(0.2);
  QDir().mkpath(world.path("profiles"));
  const auto corvane = corvanetest::startCorvane(world);
  ASSERT_TRUE(corvane->waitServing()) << corvane->errors().toStdString();
  const QString wrong = QString::number(corvane->port());
  const QString nobody = QString::number(sondreltest::FreePort());
  // An exact sentence with the port, and the same for drop, --recover and --abort.
  const QString notSondrel = QStringLiteral("xbtdrop: port %1 is corvane, not sondrel\n").arg(wrong);
  const struct {
    QStringList args;
    QString err;
  } cases[] = {
      {{"--port", wrong}, notSondrel},
      {{"--recover", "--port", wrong}, notSondrel},
      {{"--abort", "--port", wrong}, notSondrel},
      // The default window for a refused connection.
      {{"--port", nobody}, QStringLiteral("xbtdrop: cannot reach sondrel at 127.0.0.1:%1: Connection refused\n").arg(nobody)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Xbtdrop(world, c.args + QStringList{"--output", world.path("profiles")});
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_EQ(r.err, c.err);
    // The step counter "[1/" never appears, so no drop step was started.
    EXPECT_FALSE(r.out.contains(QLatin1String("[1/"))) << "no step was sent: " << r.out.toStdString();
  }
  EXPECT_TRUE(Profiles(world.path("profiles")).empty());
  // Nothing may reach corvane's transmitter, even though xbtdrop did connect to it.
  EXPECT_EQ(corvane->countLines(QStringLiteral("CONT")), 0) << "nothing reached corvane's transmitter";
}

}  // namespace
