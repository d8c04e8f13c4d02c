// corvane's ARGOS side as a process: headless, with `devsim wildcat` on a
// pseudo-terminal in the test's serial device map and TCP clients. The
// transmit durations are hours of suite time, so every test runs at a small
// time scale (server and simulator alike): at 0.01 the 1200 ms poll takes
// 12 ms, the 200 s watchdog 2 s and the WildCat's 60 s slots 0.6 s.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

#include "corvane/tests/kit.h"
#include "platform/settings.h"

namespace {

using corvanetest::Listener;
using loopclient::Frame;
using oxartest::SimProcess;
using oxartest::World;

using corvanetest::kKey;

std::string bytes(int n, int seed = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * 13 + seed) & 0xFF);
  return s;
}

// A Load with a position line.
std::string loadAt(const std::string& label, const std::string& position, const std::string& data) {
  return "Load\r\n3\r\n" + label + "\r\n" + position + "\r\n" + data;
}

// Bytes 2 to 31 of ARGOS message k of a record, as the layout gives them:
// the sequence number and the data bytes 29k to 29k + 28, zeros past the end.
QString expectedBody(const std::string& data, int k, int sequence) {
  QByteArray body(30, '\0');
  body[0] = static_cast<char>(sequence & 0xFF);
  for (int i = 0; i < 29; ++i) {
    const std::size_t at = static_cast<std::size_t>(29 * k + i);
    if (at < data.size()) body[1 + i] = data[at];
  }
  return QString::fromLatin1(body.toHex().toUpper());
}

class Argos : public ::testing::Test {
 protected:
  explicit Argos(double scale = 0.01) : world_(scale, QStringLiteral("corvane-argos")) {}
  void SetUp() override {
    world_.enter();
    plat::Registry::writeString(kKey, QStringLiteral("comport"), QStringLiteral("COM1"));
  }

  void startWildcat(const QStringList& more = {}) {
    wildcat_ = std::make_unique<SimProcess>(
        world_, QStringLiteral("wildcat"),
        QStringList{"--port", "COM1", "--frames", world_.path("frames.txt")} + more);
    ASSERT_TRUE(wildcat_->ready());
  }
  void startServer() {
    server_ = corvanetest::startCorvane(world_);
    ASSERT_TRUE(server_->waitServing()) << server_->errors().toStdString();
    client_ = std::make_unique<Listener>(server_->port());
    ASSERT_TRUE(client_->connected());
  }
  void configureArgos() {
    client_->send("CONT", "Configure ARGOS");
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", "ARGOS is set up")));
  }
  void load(const std::string& body, const char* answer = "Added to queue") {
    client_->send("CONT", body);
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", answer)));
  }
  void transmitCurrent() {
    client_->send("CONT", "Transmit current");
    ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Transmit in progress")));
  }
  // The WildCat's events that start with `prefix`, in order.
  QStringList events(const QString& prefix) {
    QStringList out;
    for (const QString& e : wildcat_->events())
      if (e.startsWith(prefix)) out << e;
    return out;
  }
  bool waitEvents(const QString& prefix, int count, int ms = 30000) {
    return loopclient::PumpUntil([&] { return events(prefix).size() >= count; }, ms);
  }
  // The frames file's lines of one kind with their UTC times (ms of the day).
  std::vector<std::pair<qint64, QString>> timedLines(const QString& prefix) {
    std::vector<std::pair<qint64, QString>> out;
    QFile f(world_.path("frames.txt"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = QString::fromLatin1(raw);
      if (line.size() < 14 || !line.mid(13).startsWith(prefix)) continue;
      const QTime t = QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz"));
      out.emplace_back(t.msecsSinceStartOfDay(), line.mid(13));
    }
    return out;
  }
  std::vector<std::string> bodiesFrom(std::size_t first) const {
    const auto all = client_->bodies();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }

  World world_;
  std::unique_ptr<SimProcess> wildcat_;
  std::unique_ptr<oxartest::ServerProcess> server_;
  std::unique_ptr<Listener> client_;
};

// Two records (10 and 200 data bytes) sent one after the other, software
// managed, the sequence starting at 254: every message accepted by the
// WildCat with its sequence number, the messages cycled 1, 2, 3, 4, 1 at its
// slots, the second record started on its own, and the end closed with the
// stop marker. (The bytes of each message handed over are the replay
// wildcat-sequence-wrap's, test_replay.cpp, which was recorded from this
// scenario; their layout is the core tests'.)
TEST_F(Argos, SoftwareManagedRecordsGoOutByteForByte) {
  plat::Registry::writeDword(kKey, QStringLiteral("SequenceNumber"), 254);
  plat::Registry::writeDword(kKey, QStringLiteral("transmitperiod"), 10);
  plat::Registry::writeDword(kKey, QStringLiteral("iridiumlog"), 1);
  startWildcat();
  startServer();
  configureArgos();
  const std::string a = bytes(10), b = bytes(200, 5);
  load(loadAt("A", "90 00.000N", a));  // 360 000 ms: 3.6 s at this scale
  load(loadAt("B", "90 00.000S", b));
  const std::size_t first = client_->bodies().size();
  transmitCurrent();
  ASSERT_TRUE(client_->waitBody("Transmitter action TX_STOP: WCmsgx_4x32", 30000));
  ASSERT_TRUE(waitEvents("frame stop-marker", 1));
  ASSERT_TRUE(waitEvents("command stop", 2));

  // Every frame the WildCat received was a single message it accepted.
  const QStringList frames = events("frame ");
  ASSERT_GE(frames.size(), 11) << frames.join('\n').toStdString();
  const QRegularExpression single(
      "^frame single length=32 check=ok seq=(\\d+) crc=ok accepted payload=([0-9A-F]{64})$");
  std::vector<int> sent;  // sequence numbers
  for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
    const auto m = single.match(frames[i]);
    ASSERT_TRUE(m.hasMatch()) << frames[i].toStdString();
    sent.push_back(m.captured(1).toInt());
  }
  EXPECT_EQ(frames.back(), "frame stop-marker");
  // Record A: 254, 255, 0, 1 and again from the first; then record B.
  const int seqA[] = {254, 255, 0, 1}, seqB[] = {2, 3, 4, 5};
  std::size_t i = 0;
  for (; i < sent.size() && sent[i] != seqB[0]; ++i) EXPECT_EQ(sent[i], seqA[i % 4]) << i;
  EXPECT_GE(i, 5u);  // the cycle came round to message 1 again
  const std::size_t startB = i;
  EXPECT_GE(sent.size() - startB, 4u);
  for (; i < sent.size(); ++i) EXPECT_EQ(sent[i], seqB[(i - startB) % 4]) << i;
  std::uint32_t sequence = 0;
  ASSERT_TRUE(plat::Registry::readDword(kKey, QStringLiteral("SequenceNumber"), &sequence));
  EXPECT_EQ(sequence, 6u);

  // The clients' reports, in order (status texts between them left out).
  std::vector<std::string> reports;
  for (const std::string& body : bodiesFrom(first))
    if (body.rfind("Transmit", 0) == 0 && body.rfind("Transmit in progress:", 0) != 0) reports.push_back(body.substr(0, body.find("\r\n")));
  std::vector<std::string> expected = {"Transmit in progress", "Transmitter action TX_START and sent: WCmsg1_4x32"};
  const auto cycle = [&](std::size_t n) {
    for (std::size_t m = 1; m < n; ++m)
      expected.push_back("Transmitter action: WCmsg" + std::to_string(m % 4 + 1) + "_4x32");
  };
  cycle(startB);
  expected.push_back("Transmit finished:");
  expected.push_back("Transmitter action TX_START and sent: WCmsg1_4x32");
  cycle(sent.size() - startB);
  expected.push_back("Transmit finished:");
  expected.push_back("Transmitter action TX_STOP: WCmsgx_4x32");
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(client_->count("Transmit finished:\r\nA\r\nTransmit in progress:\r\nB\r\nQueued:"), 1);
  EXPECT_EQ(client_->count("Transmit finished:\r\nB\r\nNo transmit in progress"), 1);

  // The WildCat's commands: start, start (B), stop, then the poll's stop
  // after the marker at the closing slot.
  // (Configure's own stop, posted to the thread, may or may not reach the
  // port before the transmission, so only what follows the first start counts.)
  QStringList commands = events("command ");
  ASSERT_FALSE(commands.isEmpty());
  EXPECT_EQ(commands.front(), "command identify");
  commands = commands.mid(commands.indexOf("command start"));
  EXPECT_EQ(commands, (QStringList{"command start", "command start", "command stop", "command stop"}));
  EXPECT_NE(corvanetest::readFile(world_.path("common/Oxar/corvane/sbdl0.log"))
                .find("Transmitter action TX_STOP: WCmsgx_4x32"),
            std::string::npos);
}

// Hardware managed: the four messages as one block at the first slot after
// the start command; later slots only bring the status text.
TEST_F(Argos, HardwareManagedHandsTheBlockOverOnce) {
  plat::Registry::writeDword(kKey, QStringLiteral("swmanagedmode"), 0);
  plat::Registry::writeDword(kKey, QStringLiteral("SequenceNumber"), 40);
  plat::Registry::writeDword(kKey, QStringLiteral("transmitperiod"), 10);
  startWildcat();
  startServer();
  configureArgos();
  const std::string data = bytes(100, 1);
  load(loadAt("H", "-90", data));
  transmitCurrent();
  ASSERT_TRUE(client_->waitContaining("Transmit finished:\r\nH", 30000));
  ASSERT_TRUE(waitEvents("frame stop-marker", 1));
  const QStringList frames = events("frame ");
  ASSERT_EQ(frames.size(), 2) << frames.join('\n').toStdString();
  const auto m = QRegularExpression("^frame block length=128 check=ok seq=40,41,42,43 crc=ok,ok,ok,ok accepted "
                                    "payload=([0-9A-F]{256})$")
                     .match(frames[0]);
  ASSERT_TRUE(m.hasMatch()) << frames[0].toStdString();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.captured(1).mid(64 * k + 4, 60), expectedBody(data, k, 40 + k)) << k;
  // The PTT cycled the block itself over the slots of the record.
  EXPECT_GE(events("slot ").filter(QRegularExpression("transmit seq=4[0-3]$")).size(), 4);
  EXPECT_EQ(client_->count("Transmitter action TX_START and sent: WCmsg1_4x32"), 0);
  EXPECT_EQ(client_->count("Transmitter action TX_STOP: WCmsgx_4x32"), 0);
}

// The WildCat silent for 200 s during a record: "No transmitter activity"
// every 200 s; heard again, the messages are handed over anew and the
// activity resumes. Then Stop in the middle, closed at the next slot with
// the stop marker, and Clear.
TEST_F(Argos, SilenceWatchdogResumeStopAndClear) {
  startWildcat();
  startServer();
  configureArgos();
  load(corvanetest::loadBody("S", bytes(40)));  // the default position: about 72 minutes, 43 s here
  transmitCurrent();
  ASSERT_TRUE(client_->waitBody("Transmitter action TX_START and sent: WCmsg1_4x32"));
  ASSERT_TRUE(waitEvents("frame single", 1));
  const QString firstSeq = events("frame single")[0].section(' ', 4, 4);  // "seq=N"
  wildcat_->control(QStringLiteral("silent on"));
  ASSERT_TRUE(client_->waitBody("No transmitter activity", 10000));
  ASSERT_TRUE(client_->waitBody("No transmitter activity", 10000));  // every 200 s
  const std::size_t mark = client_->bodies().size();
  wildcat_->control(QStringLiteral("silent off"));
  ASSERT_TRUE(client_->waitBody("Resume transmitter activity", 10000));
  const auto after = bodiesFrom(mark);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], "Transmitter action TX_START and sent: WCmsg1_4x32");
  // Message 1 of the same record went to the WildCat once more.
  ASSERT_TRUE(loopclient::PumpUntil([&] { return events("frame single").filter(" " + firstSeq + " ").size() >= 2; }));

  client_->send("CONT", "Stop");
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Stopped")));
  ASSERT_TRUE(client_->waitBody("Transmitter action TX_STOP: WCmsgx_4x32", 10000));
  ASSERT_TRUE(waitEvents("command stop", 2));
  QStringList tail;
  for (const QString& e : wildcat_->events())
    if (e.startsWith("frame ") || e.startsWith("command ")) tail << e;
  ASSERT_GE(tail.size(), 3);
  EXPECT_EQ(tail.mid(tail.size() - 3), (QStringList{"command stop", "frame stop-marker", "command stop"}));
  EXPECT_EQ(client_->ask("RQST", "Status"), Frame("INFO", "Transmit in progress:\r\nQueued:\r\nS"));

  client_->send("CONT", "Clear");
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "Cleared")));
  ASSERT_TRUE(client_->waitBody("Transmit finished: \r\nNo transmit in progress"));
}

// Abort during a transmission: the three bytes 0x2A 0x00 0x00, then the
// stop command, exactly, and the port closed.
TEST_F(Argos, AbortWritesTheResetSequence) {
  startWildcat({"--transcript", world_.path("wildcat.txt")});
  startServer();
  configureArgos();
  load(corvanetest::loadBody("R", bytes(20)));
  transmitCurrent();
  ASSERT_TRUE(client_->waitBody("Transmitter action TX_START and sent: WCmsg1_4x32"));
  client_->send("CONT", "Abort");
  ASSERT_TRUE(client_->waitFrame(Frame("CONT", "System reset")));
  ASSERT_TRUE(waitEvents("frame stop-marker-short", 1));
  ASSERT_TRUE(waitEvents("command stop", 1));
  // What the WildCat received, in order (the transcript's rx lines joined).
  QString received;
  for (const QString& line : QString::fromLatin1(corvanetest::readFile(world_.path("wildcat.txt"))).split('\n'))
    if (line.mid(13).startsWith("rx ")) received += line.mid(16);
  EXPECT_TRUE(received.endsWith("*\\x00\\x007C3E0B9D-2F61-4A07-9D3C-5B7E18F2C604")) << received.right(80).toStdString();
  EXPECT_EQ(client_->ask("RQST", "Config query"), Frame("INFO", "NONE"));
}

// Configure ARGOS: the identification command at 4800 bit/s (at another
// speed the WildCat takes it as noise), its answer found in any case; with
// auto find off the configured port is tried first, and a port without the
// WildCat still falls back to the scan.
TEST_F(Argos, ConfigureFindsTheWildcat) {
  struct Case {
    int autoFind;
    const char* comport;
    const char* identity;
    const char* changed;  // the "comport changed" report, or none
  } cases[] = {
      {1, "COM1", "WILDCAT ARGOS PTT", "ARGOS comport changed from COM1 to COM3"},
      {0, "COM3", "a WildCat", nullptr},
      {0, "COM1", "wildcat", "ARGOS comport changed from COM1 to COM3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comport);
    plat::Registry::writeDword(kKey, QStringLiteral("wildcatautofind"), static_cast<std::uint32_t>(c.autoFind));
    plat::Registry::writeString(kKey, QStringLiteral("comport"), QString::fromLatin1(c.comport));
    wildcat_ = std::make_unique<SimProcess>(world_, QStringLiteral("wildcat"),
                                            QStringList{"--port", "COM3", "--identity", c.identity});
    ASSERT_TRUE(wildcat_->ready());
    startServer();
    configureArgos();
    EXPECT_EQ(client_->count(c.changed ? c.changed : "ARGOS comport changed from COM1 to COM3"), c.changed ? 1 : 0);
    EXPECT_EQ(events("command identify").size(), 1);
    EXPECT_TRUE(events("noise").isEmpty());
    QString comport;
    ASSERT_TRUE(plat::Registry::readString(kKey, QStringLiteral("comport"), &comport));
    EXPECT_EQ(comport, QStringLiteral("COM3"));
    std::uint32_t baud = 0;
    ASSERT_TRUE(plat::Registry::readDword(kKey, QStringLiteral("baud"), &baud));
    if (c.changed) {
      EXPECT_EQ(baud, 4800u);
    }
    server_->signal(SIGTERM);
    ASSERT_TRUE(server_->waitExit());
    QFile::remove(world_.lockFile(QStringLiteral("Corvane.lck")));
    wildcat_.reset();
  }
}

// Durations on a finer scale (0.005), so that the hours between records can
// be told apart: the period 10 %, and each record's time from its start
// command to the next start (or the stop) as the WildCat saw them.
class ArgosDurations : public Argos {
 protected:
  ArgosDurations() : Argos(0.005) {}
};

TEST_F(ArgosDurations, FollowTheLatitudeOfEachRecord) {
  plat::Registry::writeDword(kKey, QStringLiteral("transmitperiod"), 10);
  startWildcat();
  startServer();
  configureArgos();
  load(loadAt("far", "95 00.000N", "x"), "Fail to load");
  struct Record {
    const char* label;
    const char* position;
    double ms;  // suite time
  } records[] = {
      {"L0", "00 00.000N", 1080000},  // (2 cos 0 + 1) 3 600 000 x 0.1
      {"L45", "nowhere", 869116},     // no latitude: that of the default position
      {"L-60", "-60 30.000", 720000},
      {"L90", "S90", 360000},
  };
  for (const Record& r : records) load(loadAt(r.label, r.position, bytes(8)));
  transmitCurrent();
  ASSERT_TRUE(client_->waitBody("Transmitter action TX_STOP: WCmsgx_4x32", 60000));
  EXPECT_EQ(client_->count("Position \"nowhere\" holds no latitude: 45 used for the transmit duration"), 1);
  const auto starts = timedLines("command start");
  const auto stops = timedLines("command stop");
  ASSERT_EQ(starts.size(), 4u);
  // The end of the last record: the first stop command after its start.
  qint64 lastEnd = -1;
  for (const auto& stop : stops)
    if (lastEnd < 0 && stop.first >= starts[3].first) lastEnd = stop.first;
  ASSERT_GE(lastEnd, 0);
  const qint64 ends[] = {starts[1].first, starts[2].first, starts[3].first, lastEnd};
  for (int k = 0; k < 4; ++k) {
    qint64 measured = ends[k] - starts[static_cast<std::size_t>(k)].first;
    if (measured < 0) measured += 86400000;  // past midnight
    const double expected = records[k].ms * world_.timeScale();
    // Never early. Late by a generous margin for a loaded machine, still
    // short of the next longer duration (each is 20 % or more above the
    // one before it), so every latitude is told apart.
    EXPECT_GE(measured, expected - 5) << records[k].label;
    EXPECT_LE(measured, expected * 1.15 + 150) << records[k].label;
  }
}

}  // namespace
