// corvane as a process: headless on a free port, `devsim iridium` (and, as
// a device that is no modem, `devsim wildcat`) on pseudo-terminals in the
// test's own serial device map, TCP clients on loopback. Time scale 0.1
// (server and simulators alike) unless a test says otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "corvane/tests/kit.h"
#include "platform/serialmap.h"
#include "platform/serialport.h"
#include "platform/settings.h"

namespace {

using corvanetest::Listener;
using corvanetest::loadBody;
using loopclient::Frame;
using oxartest::SimProcess;
using oxartest::World;

constexpr double kScale = 0.1;
using corvanetest::kKey;

std::string bytes(int n, int seed = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

class Corvane : public ::testing::Test {
 protected:
  void SetUp() override { world_.enter(); }

  // A modem on `port` ("COM1"), its gateway inside the world.
  SimProcess& addModem(const QString& port, const QStringList& more = {}) {
    const QString gateway = world_.path(QStringLiteral("gw-") + port);
    modems_.push_back(std::make_unique<SimProcess>(
        world_, QStringLiteral("iridium"), QStringList{"--port", port, "--gateway", gateway} + more));
    EXPECT_TRUE(modems_.back()->ready());
    return *modems_.back();
  }
  // Ends the server as SIGTERM does; corvane then keeps its lock file, which
  // goes here so that the next start is seen serving only when it does.
  void endServer() {
    server_->signal(SIGTERM);
    ASSERT_TRUE(server_->waitExit());
    QFile::remove(world_.lockFile(QStringLiteral("Corvane.lck")));
  }
  void startServer() {
    server_ = corvanetest::startCorvane(world_);
    ASSERT_TRUE(server_->waitServing()) << server_->errors().toStdString();
    client_ = std::make_unique<Listener>(server_->port());
    ASSERT_TRUE(client_->connected());
  }
  // The answer may come after the "comport changed" report.
  void configure(const std::string& words, const std::string& answer) {
    client_->send("CONT", "Configure " + words);
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", answer)));
  }
  // Loads a record and starts its transmission.
  void transmit(const std::string& label, const std::string& data) {
    client_->send("CONT", loadBody(label, data));
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Added to queue")));
    client_->send("CONT", "Transmit current");
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Transmit in progress")));
  }
  // Stops the session under way: the answer, then the end of the exchange
  // it was in (its buffers cleared), which may have come first.
  void stopDuringSession() {
    client_->send("CONT", "Stop");
    EXPECT_TRUE(client_->waitFrame(Frame("CONT", "Stopped")));
    if (client_->count("Transmitter action: AT+SBDD2 = OK") == 0) {
      ASSERT_TRUE(client_->waitBody("Transmitter action: AT+SBDD2 = OK"));
    }
  }
  // A modem whose sessions last 20 s (2 s at this scale), so that a command
  // surely comes while one runs; the server set up for Iridium. Then `label`
  // is sent with `data`, and this returns once its first message is in the
  // modem, its session under way.
  SimProcess& transmitIntoALongSession(const std::string& label, const std::string& data) {
    SimProcess& modem = addModem(QStringLiteral("COM1"), {"--session-ms", "20000"});
    startServer();
    configure("Iridium", "Iridium is set up");
    transmit(label, data);
    EXPECT_TRUE(modem.waitEvent(QStringLiteral("sbdwb length=")));
    return modem;
  }
  // Once `label` has finished: the gateway holds two messages, the first
  // record's and then `label`'s one message with `data`.
  void expectSecondAshore(const std::string& label, const std::string& data) {
    ASSERT_TRUE(client_->waitBody("Transmit finished:\r\n" + label + "\r\nNo transmit in progress"));
    const auto messages = corvanetest::gatewayMessages(gateway());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].substr(5), data);
  }
  // The Stop takes effect on the transmitter thread once the exchange under
  // way has ended, a moment after its last report: asks until the status
  // reads as expected (true), or gives the last answer up after ms.
  bool statusBecomes(const std::string& expected, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    std::string answer;
    while ((answer = client_->ask("RQST", "Status")) != expected && clock.elapsed() < ms) QThread::msleep(20);
    EXPECT_EQ(answer, expected);
    return answer == expected;
  }
  QString gateway(const QString& port = QStringLiteral("COM1")) const {
    return world_.path(QStringLiteral("gw-") + port);
  }
  QString documents(const QString& name) const { return world_.path(QStringLiteral("docs/SBD/")) + name; }
  QString activityLog(const QString& name = QStringLiteral("sbdl0.log")) const {
    return world_.path(QStringLiteral("common/Oxar/corvane/")) + name;
  }

  World world_{kScale, QStringLiteral("corvane")};
  std::vector<std::unique_ptr<SimProcess>> modems_;
  std::unique_ptr<oxartest::ServerProcess> server_;
  std::unique_ptr<Listener> client_;
};

// ---------------------------------------------------------------------------
// The program and its commands

TEST_F(Corvane, ServesWithItsLockFileAndEndsOnSigtermKeepingIt) {
  startServer();
  EXPECT_TRUE(QFile::exists(world_.lockFile(QStringLiteral("Corvane.lck"))));
  server_->signal(SIGTERM);
  ASSERT_TRUE(server_->waitExit());
  EXPECT_EQ(server_->process().exitCode(), 0);
  // Ended from the tray's Exit (as SIGTERM is), corvane leaves its lock file.
  EXPECT_TRUE(QFile::exists(world_.lockFile(QStringLiteral("Corvane.lck"))));
}

TEST_F(Corvane, CommandsWithoutHardwareAnswerByteExact) {
  startServer();
  struct Case {
    const char* head;
    std::string body;
    const char* answerHead;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"RQST", "Config query", "INFO", "NONE"},
      {"RQST", "Configuration query", "INFO", "NONE"},
      {"RQST", "Status", "INFO", "No transmit in progress"},
      {"RQST", "transmission STATUS", "INFO", "No transmit in progress"},
      {"RQST", "Hello", "INFO", "Unknown Message"},
      {"INFO", "Status", "INFO", "Unknown Message Head"},
      {"CONT", "Transmit", "CONT", "Unknown Message"},
      {"CONT", "HardwareQuery", "CONT", "Not yet implemented"},
      {"CONT", loadBody("A", bytes(20)), "CONT", "No hardware available"},
      {"CONT", "transmit CURRENT", "CONT", "No hardware available"},
      {"CONT", "Transmit next", "CONT", "No hardware available"},
      {"CONT", "Stop", "CONT", "Failed to Stop"},
      {"CONT", "Clear", "CONT", "Failed to clear queue"},
      {"CONT", "SBD", "CONT", "No Iridium"},
      {"CONT", "Configure Inmarsat", "CONT", "No hardware detected"},
      // No port in the map at all.
      {"CONT", "Configure Iridium", "CONT", "No hardware detected"},
      {"CONT", "Abort", "CONT", "System reset"},
  };
  for (const Case& c : cases) EXPECT_EQ(client_->ask(c.head, c.body), Frame(c.answerHead, c.answer)) << c.body;

  // Defaults of missing settings, written back.
  struct Value {
    const char* name;
    std::uint32_t value;
  };
  for (const Value& v : {Value{"swmanagedmode", 1}, Value{"wildcatautofind", 1}, Value{"iridiumautofind", 1},
                         Value{"iridiumlog", 1}, Value{"transmitperiod", 50}, Value{"baud", 4800}}) {
    std::uint32_t read = 0;
    EXPECT_TRUE(plat::Registry::readDword(kKey, QString::fromLatin1(v.name), &read)) << v.name;
    EXPECT_EQ(read, v.value) << v.name;
  }
  QString comport;
  EXPECT_TRUE(plat::Registry::readString(kKey, QStringLiteral("comport"), &comport));
  EXPECT_EQ(comport, QStringLiteral("COM1"));
}

TEST_F(Corvane, ShutdownEndsTheProgramAndRemovesItsLockFile) {
  startServer();
  EXPECT_EQ(client_->ask("CONT", "Shutdown"), Frame("CONT", "About to shutdown"));
  ASSERT_TRUE(server_->waitExit());
  EXPECT_EQ(server_->process().exitCode(), 0);
  EXPECT_FALSE(QFile::exists(world_.lockFile(QStringLiteral("Corvane.lck"))));
}

// ---------------------------------------------------------------------------
// Configure: port discovery

TEST_F(Corvane, ConfigureFindsTheModemAndReportsAChangedPort) {
  addModem(QStringLiteral("COM4"));
  startServer();
  Listener other(server_->port());
  ASSERT_EQ(other.ask("RQST", "Status"), Frame("INFO", "No transmit in progress"));
  client_->send("CONT", "Configure Iridium");
  // Every client hears of the new port, the sender then gets its answer.
  ASSERT_TRUE(other.waitBody("Iridium comport changed from COM1 to COM4"));
  ASSERT_TRUE(client_->waitBody("Iridium comport changed from COM1 to COM4"));
  EXPECT_EQ(client_->next(), Frame("CONT", "Iridium is set up"));
  QString comport;
  ASSERT_TRUE(plat::Registry::readString(kKey, QStringLiteral("comport"), &comport));
  EXPECT_EQ(comport, QStringLiteral("COM4"));
  std::uint32_t baud = 0;
  ASSERT_TRUE(plat::Registry::readDword(kKey, QStringLiteral("baud"), &baud));
  EXPECT_EQ(baud, 19200u);
  EXPECT_EQ(client_->ask("RQST", "Config query"), Frame("INFO", "Iridium"));

  // The same port again: no change to report.
  EXPECT_EQ(client_->ask("CONT", "CONFIG iridium ascii"), Frame("CONT", "iridium ASCII is set up"));
  EXPECT_EQ(other.count("Iridium comport changed from COM1 to COM4"), 1);
}

TEST_F(Corvane, ConfigureChoosesAmongPorts) {
  // A WildCat (no modem) and a port another program holds come before two
  // answering modems, listed in this order: the first modem wins.
  SimProcess wildcat(world_, QStringLiteral("wildcat"), {"--port", "COM2"});
  ASSERT_TRUE(wildcat.ready());
  SimProcess held(world_, QStringLiteral("iridium"), {"--port", "COM3", "--gateway", world_.path("gw-held")});
  ASSERT_TRUE(held.ready());
  plat::SerialPort holder;
  ASSERT_TRUE(holder.open(QStringLiteral("COM3")));
  addModem(QStringLiteral("COM5"));
  addModem(QStringLiteral("COM6"));
  startServer();
  configure("Iridium", "Iridium is set up");
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("Iridium comport changed from COM1 to COM5")));
  QString comport;
  ASSERT_TRUE(plat::Registry::readString(kKey, QStringLiteral("comport"), &comport));
  EXPECT_EQ(comport, QStringLiteral("COM5"));
}

TEST_F(Corvane, ConfigureWithAutoFindOffProbesTheConfiguredPortOnly) {
  plat::Registry::writeDword(kKey, QStringLiteral("iridiumautofind"), 0);
  plat::Registry::writeString(kKey, QStringLiteral("comport"), QStringLiteral("COM2"));
  addModem(QStringLiteral("COM1"));
  SimProcess& mine = addModem(QStringLiteral("COM2"), {"--transcript", world_.path("com2.txt")});
  (void)mine;
  startServer();
  configure("IRIDIUM", "IRIDIUM is set up");
  ASSERT_TRUE(server_->waitLogLine(QStringLiteral("IRIDIUM is set up")));
  EXPECT_EQ(server_->countLines(QStringLiteral("comport changed")), 0);
  // COM1 was never probed.
  QFile transcript(world_.path("com2.txt"));
  ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
  EXPECT_TRUE(transcript.readAll().contains("rx AT+GMM\\r"));

  // Auto find off and nothing on the configured port: the scan still runs.
  plat::Registry::writeString(kKey, QStringLiteral("comport"), QStringLiteral("COM7"));
  endServer();
  startServer();
  configure("Iridium", "Iridium is set up");
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("Iridium comport changed from COM7 to COM1")));
}

// Opens a pseudo-terminal whose other side nobody reads, filled until it
// takes no more: a port that opens but never drains.
int stuckTerminal(QString* slavePath) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  *slavePath = QString::fromLocal8Bit(::ptsname(master));
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t;
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  char block[1024] = {};
  while (::write(slave, block, sizeof block) > 0) {
  }
  ::close(slave);
  return master;
}

TEST_F(Corvane, ConfigureSkipsDeadAndStuckPorts) {
  // 32 placeholders without hardware (they do not open), one whose output
  // never drains (the probe's purge makes room for it), then the modem.
  for (int n = 1; n <= 32; ++n)
    ASSERT_TRUE(plat::SerialDeviceMap::add({QStringLiteral("\\Device\\Serial%1").arg(n + 100),
                                            QStringLiteral("COM%1").arg(n), world_.path(QStringLiteral("ttyS%1").arg(n))}));
  QString stuckPath;
  const int stuck = stuckTerminal(&stuckPath);
  ASSERT_GE(stuck, 0);
  ASSERT_TRUE(plat::SerialDeviceMap::add({QStringLiteral("\\Device\\Serial99"), QStringLiteral("COM33"), stuckPath}));
  addModem(QStringLiteral("COM34"));
  startServer();
  configure("Iridium", "Iridium is set up");
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("Iridium comport changed from COM1 to COM34")));
  ::close(stuck);
}

// ---------------------------------------------------------------------------
// Load

TEST_F(Corvane, LoadPayloads) {
  addModem(QStringLiteral("COM1"));
  startServer();
  configure("Iridium", "Iridium is set up");
  struct Case {
    const char* what;
    std::string body;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"smallest payload", "Load\r\n2\r\nX\r\n" + bytes(12), "Added to queue"},
      {"17 bytes", "Load\r\n2\r\nX\r\n" + bytes(11), "Fail to load"},
      {"label of 48", loadBody(std::string(48, 'L'), "data"), "Added to queue"},
      {"label of 49", loadBody(std::string(49, 'L'), "data"), "Fail to load"},
      {"position", "Load\r\n3\r\nPOS\r\n12 34.567N\r\ndata", "Added to queue"},
      {"position of 11", "Load\r\n3\r\nPOS\r\n12 34.567NN\r\ndata", "Fail to load"},
      {"no number", "Load\r\nX\r\nlabel\r\ndata and more data", "Fail to load"},
      {"byte 128 before the line end", "Load \x80\r\n2\r\nlabel\r\ndata and more", "Fail to load"},
      {"data of 8101", loadBody("BIG", std::string(8101, 'd')), "Added to queue"},
      {"data of 8102", loadBody("BIG", std::string(8102, 'd')), "Fail to load"},
  };
  for (const Case& c : cases) EXPECT_EQ(client_->ask("CONT", c.body), Frame("CONT", c.answer)) << c.what;
  EXPECT_EQ(client_->ask("RQST", "Status"),
            Frame("INFO", "Transmit in progress:\r\nQueued:\r\nX\r\n" + std::string(48, 'L') + "\r\nPOS\r\nBIG"));
  EXPECT_EQ(client_->ask("CONT", "Clear"), Frame("CONT", "Cleared"));
  ASSERT_TRUE(client_->waitBody("Transmit finished: \r\nNo transmit in progress"));
}

// ---------------------------------------------------------------------------
// Transmission

TEST_F(Corvane, A700ByteRecordReachesTheGatewayAsThreeMessages) {
  SimProcess& modem = addModem(QStringLiteral("COM1"));
  startServer();
  Listener other(server_->port());
  ASSERT_EQ(other.ask("RQST", "Status"), Frame("INFO", "No transmit in progress"));
  configure("Iridium", "Iridium is set up");
  const std::string data = bytes(700);
  transmit("R700", data);
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nR700\r\nNo transmit in progress"));

  const auto messages = corvanetest::gatewayMessages(gateway());
  ASSERT_EQ(messages.size(), 3u);
  std::uint32_t sequence = 0;
  ASSERT_TRUE(plat::Registry::readDword(kKey, QStringLiteral("SequenceNumberIridium"), &sequence));
  for (int k = 0; k < 3; ++k) {
    const std::string& m = messages[static_cast<std::size_t>(k)];
    const std::string part = data.substr(static_cast<std::size_t>(k) * 335, 335);
    ASSERT_EQ(m.size(), 5 + part.size());
    EXPECT_EQ(static_cast<unsigned char>(m[0]) | static_cast<unsigned char>(m[1]) << 8, sequence);
    EXPECT_EQ(m[2], k + 1);
    EXPECT_EQ(m[3], 3);
    EXPECT_EQ(m[4], 0);
    EXPECT_EQ(m.substr(5), part);
  }
  // Every session reached every client. (Each step of a session, in order,
  // is the replay iridium-three-parts-mailbox's, test_replay.cpp.)
  ASSERT_TRUE(other.waitBody("Transmit finished:\r\nR700\r\nNo transmit in progress"));
  EXPECT_EQ(other.count("Transmitter action: begin AT+CGMM"), 3);
  EXPECT_EQ(other.count("Transmitter action: AT+SBDD2 = OK"), 3);
  EXPECT_EQ(other.count("Transmitter action: IridiumAccess = TX_END"), 1);
  EXPECT_TRUE(modem.hasEvent(QStringLiteral("sbdwb length=340 status=0")));

  // The next record carries the next number, persisted.
  transmit("next", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nnext\r\nNo transmit in progress"));
  std::uint32_t after = 0;
  ASSERT_TRUE(plat::Registry::readDword(kKey, QStringLiteral("SequenceNumberIridium"), &after));
  EXPECT_EQ(after, (sequence + 1) & 0xFFFF);
}

TEST_F(Corvane, AsciiModeSendsTheDataWithoutHeader) {
  addModem(QStringLiteral("COM1"));
  startServer();
  configure("Iridium ascii", "Iridium ASCII is set up");
  const std::string data = bytes(400, 3);
  transmit("text", data);
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\ntext\r\nNo transmit in progress"));
  const auto messages = corvanetest::gatewayMessages(gateway());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], data.substr(0, 340));
  EXPECT_EQ(messages[1], data.substr(340));
}

TEST_F(Corvane, TwoRecordsGoOneAfterTheOther) {
  addModem(QStringLiteral("COM1"));
  startServer();
  configure("Iridium", "Iridium is set up");
  ASSERT_EQ(client_->ask("CONT", loadBody("first", "1111111111")), Frame("CONT", "Added to queue"));
  ASSERT_EQ(client_->ask("CONT", loadBody("second", "2222222222")), Frame("CONT", "Added to queue"));
  ASSERT_EQ(client_->ask("RQST", "Status"), Frame("INFO", "Transmit in progress:\r\nQueued:\r\nfirst\r\nsecond"));
  client_->send("CONT", "Transmit current");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nfirst\r\nTransmit in progress:\r\nsecond\r\nQueued:"));
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nsecond\r\nNo transmit in progress"));
  const auto messages = corvanetest::gatewayMessages(gateway());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].substr(5), "1111111111");
  EXPECT_EQ(messages[1].substr(5), "2222222222");
}

TEST_F(Corvane, StopThenTransmitSendsTheUnsentMessagesFirst) {
  const std::string data = bytes(700, 5);
  transmitIntoALongSession("R", data);
  ASSERT_FALSE(HasFailure());
  // Stop while the first message's session runs: it is handled right after.
  ASSERT_NO_FATAL_FAILURE(stopDuringSession());
  ASSERT_TRUE(statusBecomes(Frame("INFO", "Transmit in progress:\r\nQueued:\r\nR")));
  EXPECT_EQ(corvanetest::gatewayMessages(gateway()).size(), 1u);

  EXPECT_EQ(client_->ask("CONT", "Transmit current"), Frame("CONT", "Transmit in progress"));
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nR\r\nNo transmit in progress"));
  const auto messages = corvanetest::gatewayMessages(gateway());
  ASSERT_EQ(messages.size(), 6u);
  // Parts 2 and 3 of the first cut, then the whole record again, numbered anew.
  const auto seq = [](const std::string& m) { return m.substr(0, 2); };
  EXPECT_EQ(seq(messages[1]), seq(messages[0]));
  EXPECT_EQ(seq(messages[2]), seq(messages[0]));
  EXPECT_NE(seq(messages[3]), seq(messages[0]));
  std::vector<int> parts;
  for (const auto& m : messages) parts.push_back(m[2]);
  EXPECT_EQ(parts, (std::vector<int>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(messages[5].substr(5), data.substr(670));
}

TEST_F(Corvane, ClearAfterStopSendsNothingOfTheClearedRecord) {
  transmitIntoALongSession("R", bytes(700, 5));
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(stopDuringSession());
  EXPECT_EQ(client_->ask("CONT", "Clear"), Frame("CONT", "Cleared"));
  ASSERT_EQ(corvanetest::gatewayMessages(gateway()).size(), 1u);

  // The next record goes ashore alone: the rest of the cleared record's cut
  // stays behind.
  const std::string data = bytes(20, 9);
  transmit("S", data);
  expectSecondAshore("S", data);
}

// Clear is taken by the transmitter thread once the session under way has
// ended; a record loaded and started in the meantime is not cleared with the
// ones queued before it.
TEST_F(Corvane, ARecordLoadedAfterAClearIsKept) {
  SimProcess& modem = transmitIntoALongSession("R", bytes(700, 5));
  ASSERT_FALSE(HasFailure());
  client_->send("CONT", "Clear");
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Cleared")));
  const std::string data = bytes(20, 9);
  transmit("S", data);
  ASSERT_FALSE(modem.hasEvent(QStringLiteral("sbdi "))) << "the session ended too soon for this test";
  ASSERT_TRUE(client_->waitBody("Transmit finished: \r\nTransmit in progress:\r\nQueued:\r\nS"));
  expectSecondAshore("S", data);
}

// Transmit next drops the record that was the oldest when it was accepted:
// when that record finishes first (its last session was under way), the
// record started after it is not dropped in its place.
TEST_F(Corvane, TransmitNextDropsOnlyTheRecordItWasAimedAt) {
  SimProcess& modem = transmitIntoALongSession("R", bytes(20, 3));
  ASSERT_FALSE(HasFailure());
  const std::string data = bytes(20, 9);
  client_->send("CONT", loadBody("S", data));
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Added to queue")));
  client_->send("CONT", "Transmit next");
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Stepped TxData queue")));
  ASSERT_FALSE(modem.hasEvent(QStringLiteral("sbdi "))) << "the session ended too soon for this test";
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nR\r\nTransmit in progress:\r\nS\r\nQueued:"));
  expectSecondAshore("S", data);
}

TEST_F(Corvane, EachFailingStageIsReportedAndTheMessageTriedAgain) {
  SimProcess& modem = addModem(QStringLiteral("COM1"));
  startServer();
  configure("Iridium", "Iridium is set up");
  struct Case {
    const char* fault;
    const char* info;
    int ashore;  // messages at the gateway after the failed exchange
  };
  // Every stage's failure and its report are the replay
  // iridium-failing-stages's (test_replay.cpp), recorded from this test's
  // seven faults; here a silent modem (the polls' bound in suite time) and
  // a failure after the message went ashore, with the thread's retry.
  const std::vector<Case> cases = {
      {"fail cgmm=silent", "Transmitter action: AT+CGMM = FAIL", 0},
      // The message went ashore; only the clear of the buffers failed.
      {"fail sbdd=1", "Transmitter action: AT+SBDD2 = FAIL", 1},
  };
  int total = 0;
  for (const Case& c : cases) {
    bool ok = false;
    modem.control(QString::fromLatin1(c.fault), &ok);
    ASSERT_TRUE(ok) << c.fault;
    const std::string label = std::string("L") + std::to_string(total);
    transmit(label, "payload number " + std::to_string(total));
    ASSERT_TRUE(client_->waitBody(c.info)) << c.fault;
    EXPECT_EQ(corvanetest::gatewayMessages(gateway()).size(), static_cast<std::size_t>(total + c.ashore)) << c.fault;
    modem.control(QStringLiteral("fail clear"));
    modem.control(QStringLiteral("signal 4"));
    modem.control(QStringLiteral("session ok"));
    ASSERT_TRUE(client_->waitBody("Transmit finished:\r\n" + label + "\r\nNo transmit in progress")) << c.fault;
    ++total;
    EXPECT_EQ(corvanetest::gatewayMessages(gateway()).size(), static_cast<std::size_t>(total)) << c.fault;
  }
}

TEST(CorvaneRealTime, A700ByteRecordAtTheModemsOwnPace) {
  World world(1.0, QStringLiteral("corvane-rt"));
  SimProcess modem(world, QStringLiteral("iridium"), {"--gateway", world.path("gw")});
  ASSERT_TRUE(modem.ready());
  auto server = corvanetest::startCorvane(world);
  ASSERT_TRUE(server->waitServing());
  Listener client(server->port());
  client.send("CONT", "Configure Iridium");
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "Iridium is set up")));
  client.send("CONT", loadBody("R700", bytes(700)));
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "Added to queue")));
  client.send("CONT", "Transmit current");
  ASSERT_TRUE(client.waitBody("Transmit finished:\r\nR700\r\nNo transmit in progress", 120000));
  EXPECT_EQ(corvanetest::gatewayMessages(world.path("gw")).size(), 3u);
  EXPECT_EQ(client.count("Transmitter action: AT+SBDD2 = OK"), 3);
}

// ---------------------------------------------------------------------------
// Messages from the gateway

TEST_F(Corvane, AMailboxCheckDeliversAGatewayMessageToAFileAndEveryClient) {
  SimProcess& modem = addModem(QStringLiteral("COM1"));
  startServer();
  Listener other(server_->port());
  ASSERT_EQ(other.ask("RQST", "Status"), Frame("INFO", "No transmit in progress"));
  configure("Iridium", "Iridium is set up");
  // An older, longer file of the same name is cut to the new message.
  ASSERT_TRUE(QDir().mkpath(world_.path("docs/SBD")));
  {
    QFile old(documents(QStringLiteral("000001.sbd")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500, 'x'));
  }
  modem.control(QStringLiteral("mt Hello ship"));
  EXPECT_EQ(client_->ask("CONT", "SBD"), Frame("CONT", "Checking for SBD"));
  ASSERT_TRUE(other.waitBody("SBD\r\nmessage:\r\nHello ship"));
  ASSERT_TRUE(client_->waitBody("SBD\r\nmessage:\r\nHello ship"));
  EXPECT_EQ(corvanetest::readFile(documents(QStringLiteral("000001.sbd"))), std::string("Hello ship\0", 11));
  const auto heard = other.bodies();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Transmitter action: AT+SBDRB = OK"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Transmitter action: AT+SBDD2 = OK"), heard.end());

  // An empty mailbox.
  EXPECT_EQ(client_->ask("CONT", "SBD"), Frame("CONT", "Checking for SBD"));
  ASSERT_TRUE(client_->waitBody("Transmitter action: AT+SBDI = NO MESSAGE"));

  // A message waiting at the gateway comes back with a transmission.
  modem.control(QStringLiteral("mt Reply"));
  transmit("out", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmitter action: AT+SBDRB = OK"));
  EXPECT_EQ(client_->next(), Frame("INFO", "Reply"));
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nout\r\nNo transmit in progress"));
  EXPECT_EQ(corvanetest::readFile(documents(QStringLiteral("000002.sbd"))), std::string("Reply\0", 6));
}

// ---------------------------------------------------------------------------
// The activity log

TEST_F(Corvane, ActivityLogOffOnAndRotating) {
  addModem(QStringLiteral("COM1"));
  // First run: the setting is missing, so the log is off (and 1 is written).
  startServer();
  configure("Iridium", "Iridium is set up");
  transmit("one", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\none\r\nNo transmit in progress"));
  EXPECT_FALSE(QFile::exists(activityLog()));

  // Second run reads 1: every stage's lines.
  endServer();
  startServer();
  configure("Iridium", "Iridium is set up");
  transmit("two", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\ntwo\r\nNo transmit in progress"));
  const std::string log = corvanetest::readFile(activityLog());
  for (const char* line : {"  SendSBD CSQ = start\r\n", "  SendSBD CSQ = 4\r\n", "  SendSBD CSQ = end\r\n",
                           "  SendSBD SBDI = start\r\n", "  SendSBD SBDI_MOstatus = 1\r\n",
                           "  SendSBD SBDI_MTstatus = 0\r\n", "  SendSBD SBDI = end\n\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // Over 1 000 000 bytes: moved to sbdl1.log, a new sbdl0.log begins.
  {
    QFile grow(activityLog());
    ASSERT_TRUE(grow.open(QIODevice::Append));
    grow.write(QByteArray(1000000 - static_cast<int>(grow.size()), '.'));
  }
  transmit("three", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nthree\r\nNo transmit in progress"));
  EXPECT_TRUE(QFile::exists(activityLog(QStringLiteral("sbdl1.log"))));
  EXPECT_GT(QFileInfo(activityLog(QStringLiteral("sbdl1.log"))).size(), 1000000);
  EXPECT_LT(QFileInfo(activityLog()).size(), 1000);

  // Switched off in the settings: nothing more is written.
  plat::Registry::writeDword(kKey, QStringLiteral("iridiumlog"), 0);
  endServer();
  startServer();
  configure("Iridium", "Iridium is set up");
  const qint64 before = QFileInfo(activityLog()).size();
  transmit("four", "0123456789");
  ASSERT_TRUE(client_->waitBody("Transmit finished:\r\nfour\r\nNo transmit in progress"));
  EXPECT_EQ(QFileInfo(activityLog()).size(), before);
}

// ---------------------------------------------------------------------------
// Abort and Shutdown while a session runs

TEST_F(Corvane, AbortAndShutdownWhileASessionRuns) {
  // A session of 10 minutes (a minute at this scale): the commands do not wait for it.
  SimProcess& modem = addModem(QStringLiteral("COM1"), {"--session-ms", "600000"});
  startServer();
  configure("Iridium", "Iridium is set up");
  transmit("long", "0123456789");
  ASSERT_TRUE(modem.waitEvent(QStringLiteral("sbdwb length=15")));
  ASSERT_TRUE(client_->waitBody("Transmitter action: AT+SBDWBmsg = OK"));
  // The port is the session's: Abort cannot close it, but answers and forgets the set-up.
  EXPECT_EQ(client_->ask("CONT", "Abort"), Frame("CONT", "System reset"));
  EXPECT_EQ(client_->ask("RQST", "Config query"), Frame("INFO", "NONE"));
  EXPECT_EQ(client_->ask("CONT", "Shutdown"), Frame("CONT", "About to shutdown"));
  ASSERT_TRUE(server_->waitExit(20000));
  EXPECT_EQ(server_->process().exitCode(), 0);
  EXPECT_FALSE(QFile::exists(world_.lockFile(QStringLiteral("Corvane.lck"))));
}

}  // namespace
