// uplink as scripts run it: against corvane (headless, a free port) on the
// simulated Iridium modem, each test in its own world at a time scale of
// 0.1 (server, simulator and uplink alike).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "corvane/tests/kit.h"
#include "platform/tests/support/clientrun.h"
#include "platform/settings.h"

namespace {

using corvanetest::Listener;
using loopclient::Frame;
using oxartest::SimProcess;
using oxartest::World;

using Outcome = oxartest::ClientOutcome;

class Uplink : public ::testing::Test {
 protected:
  void SetUp() override { world_.enter(); }

  SimProcess& addModem(const QStringList& more = {}) {
    modem_ = std::make_unique<SimProcess>(world_, QStringLiteral("iridium"),
                                          QStringList{"--port", "COM1", "--gateway", world_.path("gw")} + more);
    EXPECT_TRUE(modem_->ready());
    return *modem_;
  }
  void startServer() {
    server_ = corvanetest::startCorvane(world_);
    ASSERT_TRUE(server_->waitServing()) << server_->errors().toStdString();
  }
  // Starts uplink in the world with corvane's port; `input` goes to its
  // standard input.
  std::unique_ptr<QProcess> start(QStringList args, const QByteArray& input = {}) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(world_.environment());
    if (server_ && !args.contains(QStringLiteral("--port"))) args << "--port" << QString::number(server_->port());
    p->start(QStringLiteral(UPLINK_PROGRAM), args);
    EXPECT_TRUE(p->waitForStarted(10000));
    p->write(input);
    p->closeWriteChannel();
    return p;
  }
  Outcome finish(QProcess& p, int ms = 60000) { return oxartest::finishClient(p, ms); }
  Outcome run(const QStringList& args, const QByteArray& input = {}) {
    auto p = start(args, input);
    return finish(*p);
  }
  QString file(const QString& name, const QByteArray& content) {
    QFile f(world_.path(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
  }

  World world_{0.1, QStringLiteral("uplink")};
  std::unique_ptr<SimProcess> modem_;
  std::unique_ptr<oxartest::ServerProcess> server_;
};

std::string bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST_F(Uplink, SendsAFileAndFollowsItAshore) {
  addModem();
  startServer();
  Listener watcher(server_->port());
  const std::string data = bytes(700);
  const Outcome r = run({"--label", "CTD 14", "--position", "N45 00.000",
                         file("cast.txt", QByteArray::fromStdString(data))});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  EXPECT_EQ(r.err, QString());
  for (const char* line : {"Setting up the Iridium transmitter ...", "    Iridium is set up",
                           "Loading the record \"CTD 14\" (700 bytes, position N45 00.000) ...",
                           "    Added to queue", "    Transmitter action: AT+SBDI = OK",
                           "    Transmit finished:\n      CTD 14\n      No transmit in progress",
                           "Record \"CTD 14\" went out (700 bytes; 3 SBD messages ashore since the start)"})
    EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << "\n" << r.out.toStdString();
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 3u);
  EXPECT_EQ(ashore[0].substr(5) + ashore[1].substr(5) + ashore[2].substr(5), data);
  // The position went with the record: the third header line.
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("N45 00.000")));
}

TEST_F(Uplink, StandardInputInAsciiModeLabelledStdin) {
  addModem();
  startServer();
  const Outcome r = run({"--ascii", "-"}, "T 14.2 S 35.1 at 12:00Z");
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QLatin1String("Iridium ASCII is set up")));
  EXPECT_TRUE(r.out.contains(QLatin1String("Record \"stdin\" went out")));
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 1u);
  EXPECT_EQ(ashore[0], "T 14.2 S 35.1 at 12:00Z");
}

TEST_F(Uplink, ARecordFollowsTheOneBeingSent) {
  // A slow gateway (3 s a session here) keeps the first record on its way.
  addModem({"--session-ms", "30000"});
  startServer();
  auto admin = std::make_unique<Listener>(server_->port());
  admin->send("CONT", "Configure Iridium");
  ASSERT_TRUE(admin->waitBody("Iridium is set up"));
  admin->send("CONT", corvanetest::loadBody("first", "0123456789abcdef"));
  ASSERT_TRUE(admin->waitBody("Added to queue"));
  admin->send("CONT", "Transmit current");
  ASSERT_TRUE(admin->waitBody("Transmit in progress"));
  ASSERT_TRUE(loopclient::PumpUntil([&] {
    return admin->ask("RQST", "Status") == Frame("INFO", "Transmit in progress:\r\nfirst\r\nQueued:");
  }));
  // The commands' client goes, so that uplink takes the authority; without
  // a new Configure or Transmit, which would start "first" again.
  admin.reset();
  const Outcome r = run({"--no-configure", "--label", "second", file("second.txt", "the second record here")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QLatin1String("corvane is sending another record; this one follows it")));
  EXPECT_TRUE(r.out.contains(QLatin1String("Transmit finished:\n      first\n")));
  EXPECT_TRUE(r.out.contains(QLatin1String("Record \"second\" went out")));
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 2u);
  EXPECT_EQ(ashore[0].substr(5), "0123456789abcdef");
  EXPECT_EQ(ashore[1].substr(5), "the second record here");
}

TEST_F(Uplink, AFailingModemStageGivesUpAfterTheAttemptsAndStops) {
  SimProcess& modem = addModem();
  startServer();
  bool ok = false;
  // A failure that passes within the attempts.
  modem.control(QStringLiteral("fail cgmm=silent"), &ok);
  ASSERT_TRUE(ok);
  auto p = start({"--attempts", "5", "--label", "G", file("g.txt", "the record that goes at last")});
  ASSERT_TRUE(loopclient::PumpUntil([&] { return p->peek(1 << 16).contains("AT+CGMM = FAIL"); }, 30000));
  modem.control(QStringLiteral("fail clear"));
  const Outcome passed = finish(*p);
  ASSERT_EQ(passed.status, 0) << passed.err.toStdString() << passed.out.toStdString();
  EXPECT_TRUE(passed.out.contains(QLatin1String("Transmitter action: AT+CGMM = FAIL")));
  EXPECT_TRUE(passed.out.contains(QLatin1String("Record \"G\" went out (28 bytes; 1 SBD message ashore since the start)")))
      << passed.out.toStdString();
  EXPECT_EQ(corvanetest::gatewayMessages(world_.path("gw")).size(), 1u);

  // Failing every time: given up after the attempts, the transmission stopped.
  struct Case {
    const char* fault;
    const char* stage;
  };
  for (const Case& c : {Case{"signal 2", "the last at AT+CSQ: the signal was too weak (below 3)"},
                        Case{"fail sbdwb=error", "the last at AT+SBDWB: the modem did not take the message"},
                        Case{"session fail", "the last at AT+SBDI: the session with the gateway failed"}}) {
    modem.control(QString::fromLatin1(c.fault), &ok);
    ASSERT_TRUE(ok) << c.fault;
    const Outcome r = run({"--attempts", "2", "--label", "F", file("f.txt", "a record that will not go")});
    EXPECT_EQ(r.status, 1) << c.fault << r.out.toStdString();
    EXPECT_EQ(r.err, QStringLiteral("uplink: the transmitter failed 2 exchanges in a row, %1; corvane was told to "
                                    "stop, the record stays in its queue\n")
                         .arg(QLatin1String(c.stage)))
        << c.fault;
    EXPECT_EQ(corvanetest::gatewayMessages(world_.path("gw")).size(), 1u) << c.fault;
    modem.control(QStringLiteral("fail clear"));
    modem.control(QStringLiteral("signal 4"));
    modem.control(QStringLiteral("session ok"));
    // The record stays queued, waiting once the stop is taken (after the
    // exchange under way); Clear empties the queue for the next case.
    Listener admin(server_->port());
    EXPECT_TRUE(loopclient::PumpUntil(
        [&] { return admin.ask("RQST", "Status") == Frame("INFO", "Transmit in progress:\r\nQueued:\r\nF"); }))
        << c.fault;
    admin.send("CONT", "Clear");
    EXPECT_TRUE(admin.waitBody("Cleared"));
  }
}

TEST_F(Uplink, NoTransmitterNoServerAndRefusals) {
  // No modem in the map: corvane finds nothing.
  startServer();
  Outcome r = run({file("x.txt", "a record with no way out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, QStringLiteral("uplink: corvane found no Iridium transmitter on any serial port\n"));
  r = run({"--no-configure", file("x.txt", "a record with no way out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, QStringLiteral("uplink: corvane has no transmitter set up, not Iridium (leave out --no-configure "
                                  "to set it up)\n"));
  r = run({"--check-mailbox"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.endsWith(QLatin1String("\nuplink: corvane found no Iridium transmitter on any serial port\n")));

  // Too short for corvane: "Fail to load".
  addModem();
  r = run({"--label", "S", file("s.txt", "tiny")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.startsWith(QLatin1String("uplink: corvane refused the record (\"Fail to load\")"))) << r.err.toStdString();

  // Inputs refused before anything is sent.
  r = run({file("big.txt", QByteArray(8102, 'x'))});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, QStringLiteral("uplink: the record is longer than the 8101 bytes corvane keeps\n"));
  r = run({file("zero.txt", QByteArray("abc\0def", 7))});
  EXPECT_EQ(r.status, 2);
  r = run({world_.path("missing.txt")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.startsWith(QLatin1String("uplink: cannot read "))) << r.err.toStdString();

  // Nobody listening.
  r = run({"--status", "--port", QString::number(loopclient::FreePort()), "--connect-timeout", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.startsWith(QLatin1String("uplink: cannot reach corvane at 127.0.0.1:"))) << r.err.toStdString();
}

// Pointed at sondrel, or at a port nobody serves: every mode ends with a
// sentence that names what it found (within the test's time-out).
TEST_F(Uplink, TellsTheWrongServerAndNoServer) {
  oxartest::ServerProcess sondrel(world_, oxartest::buildFile("bin/sondrel"), QStringLiteral("Sondrel.lck"),
                                  QStringLiteral("Sondrel"));
  sondrel.start();
  ASSERT_TRUE(sondrel.waitServing()) << sondrel.errors().toStdString();
  const QString wrong = QString::number(sondrel.port());
  const QString nobody = QString::number(loopclient::FreePort());
  const QString record = file("cast.txt", QByteArray::fromStdString(bytes(100)));
  const struct {
    QStringList args;
    QString err;
  } cases[] = {
      {{"--status", "--port", wrong}, QStringLiteral("uplink: port %1 is sondrel, not corvane\n").arg(wrong)},
      {{"--check-mailbox", "--port", wrong}, QStringLiteral("uplink: port %1 is sondrel, not corvane\n").arg(wrong)},
      {{"--port", wrong, record}, QStringLiteral("uplink: port %1 is sondrel, not corvane\n").arg(wrong)},
      // The default window for a refused connection.
      {{"--status", "--port", nobody},
       QStringLiteral("uplink: cannot reach corvane at 127.0.0.1:%1: Connection refused\n").arg(nobody)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, QString());
  }
  EXPECT_EQ(sondrel.countLines(QStringLiteral("CONT")), 0) << "nothing reached sondrel's recorder";
}

TEST_F(Uplink, StatusAndMailbox) {
  SimProcess& modem = addModem();
  startServer();
  Outcome r = run({"--status"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("Transmitter: none set up\nNo transmit in progress\n"));

  r = run({"--check-mailbox"});
  EXPECT_EQ(r.status, 3) << r.out.toStdString();
  EXPECT_TRUE(r.err.endsWith(QLatin1String("\nuplink: no message waiting at the gateway\n"))) << r.err.toStdString();
  EXPECT_EQ(r.out, QString());

  modem.control(QStringLiteral("mt Ice ahead, 60N 20W"));
  r = run({"--check-mailbox", "--no-configure"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("Ice ahead, 60N 20W\n"));
  EXPECT_TRUE(r.err.contains(QLatin1String("Transmitter action: AT+SBDRB = OK"))) << r.err.toStdString();
  EXPECT_EQ(corvanetest::readFile(world_.path("docs/SBD/000001.sbd")), std::string("Ice ahead, 60N 20W\0", 19));

  modem.control(QStringLiteral("fail csq=silent"));
  r = run({"--check-mailbox", "--no-configure"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.endsWith(QLatin1String(
      "\nuplink: the mailbox check failed at AT+CSQ: the signal was too weak (below 3)\n")))
      << r.err.toStdString();

  // A record waiting: the status shows it.
  Listener admin(server_->port());
  admin.send("CONT", corvanetest::loadBody("waiting", "0123456789abcdef"));
  ASSERT_TRUE(admin.waitBody("Added to queue"));
  r = run({"--status"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, QStringLiteral("Transmitter: Iridium\nTransmit in progress:\nQueued:\nwaiting\n"));
}

// ARGOS through the simulated WildCat at a time scale of 0.01: a transmit
// period of 10 % and a position at 80 degrees give a duration of 485 s
// (about 5 s here), a slot every 60 s and the silence report after 200 s.
TEST(UplinkArgos, ARecordThroughTheWildcatAndASilentOne) {
  World world(0.01, QStringLiteral("uplink-argos"));
  world.enter();
  plat::Registry::writeDword(QStringLiteral("Software\\OXAR\\OxarXBT\\Corvane"), QStringLiteral("transmitperiod"),
                             10);
  SimProcess wildcat(world, QStringLiteral("wildcat"), {"--port", "COM2", "--frames", world.path("frames")});
  ASSERT_TRUE(wildcat.ready());
  auto server = corvanetest::startCorvane(world);
  ASSERT_TRUE(server->waitServing());
  const auto uplink = [&](const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setProcessEnvironment(world.environment());
    p.start(QStringLiteral(UPLINK_PROGRAM), QStringList{"--port", QString::number(server->port()), "--kind", "argos"} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(input);
    p.closeWriteChannel();
    Outcome r;
    EXPECT_TRUE(loopclient::PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 60000));
    r.status = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
  };
  Outcome r = uplink({"--label", "A1", "--position", "80 00.000N", "-"}, "a record for the WildCat, 39 bytes long");
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  for (const char* line : {"    ARGOS is set up", "    Transmitter action TX_START and sent: WCmsg1_4x32",
                           "    Transmit finished:\n      A1\n", "Record \"A1\" went out (39 bytes)"})
    EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << "\n" << r.out.toStdString();
  EXPECT_TRUE(wildcat.hasEvent(QStringLiteral("frame single length=32 check=ok")));

  // A WildCat that says nothing: given up at the first silence report.
  wildcat.control(QStringLiteral("silent on"));
  r = uplink({"--no-configure", "--attempts", "1", "--label", "A2", "-"}, "a second record, never heard of");
  EXPECT_EQ(r.status, 1) << r.out.toStdString();
  EXPECT_EQ(r.err, QStringLiteral("uplink: the transmitter has not been heard (\"No transmitter activity\") once; corvane "
                                  "was told to stop, the record stays in its queue\n"));
}

TEST(UplinkHelp, HelpAndUsageErrors) {
  World world(1.0, QStringLiteral("uplink-help"));
  QProcess p;
  p.setProcessEnvironment(world.environment());
  p.start(QStringLiteral(UPLINK_PROGRAM), {"--help"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
  for (const char* part : {"Usage: uplink", "--status", "--check-mailbox", "--kind KIND", "--label", "--position",
                           "--attempts", "Exit status"})
    EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
  p.start(QStringLiteral(UPLINK_PROGRAM), {"--version"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().startsWith("uplink (OxarXBT) "));
  p.start(QStringLiteral(UPLINK_PROGRAM), {"--kind", "inmarsat"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().startsWith("uplink: unknown transmitter: inmarsat"));
}

}  // namespace
