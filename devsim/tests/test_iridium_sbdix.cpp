// The Iridium modem simulator as SBD programs written against the public AT
// command reference meet it: extended sessions, ring alerts, registration,
// system time, revision, text entry and the buffer status commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "iridium/sbd.h"
#include "simtest.h"

using namespace devsimtest;
namespace sbd = devsim::sbd;

namespace {

const QByteArray kOk = "\r\nOK\r\n";

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray withChecksum(const QByteArray& message) {
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  return message + static_cast<char>((sum >> 8) & 0xFF) + static_cast<char>(sum & 0xFF);
}

}  // namespace

TEST(IridiumSbd, SessionOutcomesAndReplyLines) {
  struct Plan {
    int signal;
    bool sessionOk;
    int forced;
    int moStatus;
    bool succeeded, deliverMt, registers;
  };
  const std::vector<Plan> plans = {
      {4, true, -1, 0, true, true, true},     {0, true, -1, 32, false, false, false},
      {3, false, -1, 18, false, false, false}, {0, false, -1, 32, false, false, false},
      {4, true, 1, 1, true, false, true},     {4, true, 2, 2, true, true, false},
      {4, true, 4, 4, true, true, true},      {4, true, 5, 5, false, false, false},
      {4, true, 15, 15, false, false, false}, {4, true, 36, 36, false, false, false},
      {0, true, 0, 0, true, true, true},  // a forced status decides, whatever the signal
  };
  EXPECT_EQ(sbd::planSession(4, true, -1, false).moStatus, 34);  // AT*R0
  for (const Plan& p : plans) {
    const sbd::SessionPlan got = sbd::planSession(p.signal, p.sessionOk, p.forced);
    EXPECT_EQ(got.moStatus, p.moStatus) << "forced " << p.forced;
    EXPECT_EQ(got.succeeded, p.succeeded) << "status " << p.moStatus;
    EXPECT_EQ(got.deliverMt, p.deliverMt) << "status " << p.moStatus;
    EXPECT_EQ(got.registers, p.registers) << "status " << p.moStatus;
  }

  // 90 ms ticks since the epoch, lower-case hex without leading zeroes,
  // wrapping at 32 bits.
  const QDateTime epoch = sbd::defaultEpoch();
  EXPECT_EQ(epoch.toString(Qt::ISODate), "2014-05-11T14:23:55Z");
  EXPECT_EQ(sbd::msstmLine(epoch.addMSecs(90LL * 0x1a2b), epoch, true), "-MSSTM: 1a2b");
  EXPECT_EQ(sbd::msstmLine(epoch.addMSecs(90LL * 0x1a2b + 89), epoch, true), "-MSSTM: 1a2b");
  EXPECT_EQ(sbd::msstmLine(epoch.addMSecs(90LL * 0x100000005), epoch, true), "-MSSTM: 5");
  EXPECT_EQ(sbd::msstmLine(epoch, epoch, false), "-MSSTM: no network service");

  EXPECT_EQ(sbd::sbdixLine(0, 12, 1, 3, 20, 0), "+SBDIX: 0, 12, 1, 3, 20, 0");
  EXPECT_EQ(sbd::sbdsLine(true, 7, false, 5), "+SBDS: 1, 7, 0, -1");
  EXPECT_EQ(sbd::sbdsxLine(false, 7, true, 5, true, 2), "+SBDSX: 0, 7, 1, 5, 1, 2");

  const std::vector<std::pair<QByteArray, bool>> locations = {
      {"5212.483,-00007.350", true}, {"+0000.000,+17959.999", true}, {"-8959.999,-17959.999", true},
      {"9012.483,00007.350", false}, {"5260.483,00007.350", false},  {"5212.483,18007.350", false},
      {"5212.48,00007.350", false},  {"5212.483", false},            {"", false},
  };
  for (const auto& [text, valid] : locations) EXPECT_EQ(sbd::validLocation(text), valid) << text.toStdString();
}

// Every new command: what is sent, what comes back, and the state it leaves
// (seen in the next rows' replies, the events and the gateway folder).
TEST(IridiumSbd, CommandTable) {
  SimWorld world;
  const QString gateway = world.path("gateway");
  SimProcess sim(world, "iridium", {"--gateway", gateway, "--text-timeout", "4000", "--transcript",
                    world.path("transcript.txt")});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  const QByteArray revision =
      "\r\nCall Processor Version: TA16005\r\n\r\nModem DSP Version: 1.7 svn: 2358\r\n"
      "\r\nDBB Version: 0x0001 (ASIC)\r\n\r\nRFA Version: 0x0007 (SRFA2)\r\n\r\nNVM Version: KVS\r\n"
      "\r\nHardware Version: BOOT07d2/9602NrvA-D/04/RAW0d\r\n\r\nBOOT Version: TA16005 (rev exported)\r\n";
  const QByteArray tooLong(341, 'x');
  struct Row {
    const char* control;  // a control command first, if any
    QByteArray send;      // nothing: only wait for what the control command brought
    QByteArray expect;    // echo included
    const char* event;    // an event the row must bring, if any
  };
  const std::vector<Row> rows = {
      {nullptr, "AT+CSQ=?\r", "AT+CSQ=?\r\r\n+CSQ:(0-5)\r\n" + kOk, nullptr},
      {nullptr, "AT+CSQF=?\r", "AT+CSQF=?\r\r\n+CSQF:(0-5)\r\n" + kOk, nullptr},
      {nullptr, "AT+CGMR\r", "AT+CGMR\r" + revision + kOk, nullptr},
      {"firmware TA19002", "AT+GMR\r", "AT+GMR\r" + QByteArray(revision).replace("TA16005", "TA19002") + kOk,
       nullptr},
      // Ring indication mode.
      {nullptr, "AT+SBDMTA?\r", "AT+SBDMTA?\r\r\n+SBDMTA:1\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDMTA=0\r", "AT+SBDMTA=0\r" + kOk, "sbdmta mode=0"},
      {nullptr, "AT+SBDMTA?\r", "AT+SBDMTA?\r\r\n+SBDMTA:0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDMTA=?\r", "AT+SBDMTA=?\r\r\n+SBDMTA:(0-1)\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDMTA=2\r", "AT+SBDMTA=2\r\r\nERROR\r\n", nullptr},
      // Automatic registration: "ask" suggests, "automatic" registers and reports.
      {nullptr, "AT+SBDAREG=2\r", "AT+SBDAREG=2\r" + kOk, "sbdareg mode=2"},
      {nullptr, "AT+SBDAREG?\r", "AT+SBDAREG?\r\r\n+SBDAREG:2\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDAREG=?\r", "AT+SBDAREG=?\r\r\n+SBDAREG:(0-2)\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDAREG=3\r", "AT+SBDAREG=3\r\r\nERROR\r\n", nullptr},
      {"move", "", "\r\n+AREG:0,0\r\n", "areg event=0 error=0"},
      {nullptr, "AT+SBDAREG=1\r", "AT+SBDAREG=1\r" + kOk, "sbdareg mode=1"},
      {"signal 0", "", "", nullptr},
      {"move", "", "\r\n+AREG:2,32\r\n", "areg event=2 error=32"},
      {nullptr, "AT+SBDREG?\r", "AT+SBDREG?\r\r\n+SBDREG:0\r\n" + kOk, nullptr},
      {"signal 3", "", "", nullptr},
      {"move", "", "\r\n+AREG:1,0\r\n", "areg event=1 error=0"},
      {nullptr, "AT+SBDREG?\r", "AT+SBDREG?\r\r\n+SBDREG:2\r\n" + kOk, nullptr},
      // Text entry after READY, status, copy to the MT buffer.
      {nullptr, "AT+SBDS\r", "AT+SBDS\r\r\n+SBDS: 0, 1, 0, -1\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDWT\r", "AT+SBDWT\r\r\nREADY\r\n", nullptr},
      {nullptr, "hello sea\r", "\r\n0\r\n" + kOk, "sbdwt length=9 status=0"},
      {nullptr, "AT+SBDS\r", "AT+SBDS\r\r\n+SBDS: 1, 1, 0, -1\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDTC\r", "AT+SBDTC\r\r\nSBDTC: Outbound SBD Copied to Inbound SBD: size = 9\r\n" + kOk,
       "sbdtc size=9"},
      {nullptr, "AT+SBDRT\r", "AT+SBDRT\r\r\n+SBDRT:\r\nhello sea\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDWT\r", "AT+SBDWT\r\r\nREADY\r\n", nullptr},
      {nullptr, tooLong + "\r", "\r\nERROR\r\n", "sbdwt length>340 refused"},
      {nullptr, "AT+SBDWT\r", "AT+SBDWT\r\r\nREADY\r\n", nullptr},
      {nullptr, "no end", "\r\n1\r\n" + kOk, "sbdwt status=1"},  // 4000 ms later
      // Extended sessions: the MO message goes ashore, the MOMSN advances
      // with every completed session.
      {nullptr, "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 0, 1, 0, 0, 0, 0\r\n" + kOk,
       "sbdix mo-status=0 momsn=1 mt-status=0 mtmsn=0 mt-length=0 mt-queued=0"},
      {nullptr, "AT+SBDSX\r", "AT+SBDSX\r\r\n+SBDSX: 1, 2, 1, -1, 0, 0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDIX=5212.483,-00007.350\r", "AT+SBDIX=5212.483,-00007.350\r\r\n+SBDIX: 0, 2, 0, 0, 0, 0\r\n" + kOk,
       nullptr},
      {nullptr, "AT+SBDIX=9912.483,-00007.350\r", "AT+SBDIX=9912.483,-00007.350\r\r\nERROR\r\n", nullptr},
      {"idle-mtmsn -1", "AT+SBDD0\r", "AT+SBDD0\r\r\n0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 0, 3, 0, -1, 0, 0\r\n" + kOk, nullptr},
      {"mo-status 35", "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 35, 4, 2, -1, 0, 0\r\n" + kOk, nullptr},
      {"mo-status -1", "", "", nullptr},
      {"session fail", "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 18, 4, 2, -1, 0, 0\r\n" + kOk, nullptr},
      {"signal 0", "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 32, 4, 2, -1, 0, 0\r\n" + kOk, nullptr},
      {nullptr, "AT-MSSTM\r", "AT-MSSTM\r\r\n-MSSTM: no network service\r\n" + kOk, nullptr},
      // A message waits; ring indications are off, yet the ring sets the flag.
      {"signal 4", "", "", nullptr},
      {"session ok", "", "", nullptr},
      {"mt ship ahoy", "", "", "sbdring queued=1 indication=off"},
      {nullptr, "AT+SBDSX\r", "AT+SBDSX\r\r\n+SBDSX: 0, 4, 1, -1, 1, 0\r\n" + kOk, nullptr},
      {"mo-status 1", "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 1, 4, 2, -1, 0, 1\r\n" + kOk, nullptr},
      {"mo-status -1", "AT+SBDIXA\r", "AT+SBDIXA\r\r\n+SBDIX: 0, 5, 1, 1, 9, 0\r\n" + kOk,
       "sbdixa mo-status=0 momsn=5 mt-status=1 mtmsn=1 mt-length=9 mt-queued=0"},
      {nullptr, "AT+SBDSX\r", "AT+SBDSX\r\r\n+SBDSX: 0, 6, 1, 1, 0, 0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDD2\r", "AT+SBDD2\r\r\n0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDS\r", "AT+SBDS\r\r\n+SBDS: 0, 6, 0, -1\r\n" + kOk, nullptr},
      // A registration session of its own; faults at the new stages.
      {nullptr, "AT+SBDREG\r", "AT+SBDREG\r\r\n+SBDREG:2,0\r\n" + kOk, "sbdreg status=2 error=0"},
      // Identification, profiles, the radio switched off and on.
      {nullptr, "ATI3\r", "ATI3\r\r\nTA19002\r\n" + kOk, nullptr},
      {nullptr, "ATI4\r", "ATI4\r\r\nIRIDIUM\r\n" + kOk, nullptr},
      {nullptr, "AT&W0&Y0*F\r", "AT&W0&Y0*F\r" + kOk, nullptr},
      {nullptr, "AT*R0\r", "AT*R0\r" + kOk, nullptr},
      {nullptr, "AT+CSQF\r", "AT+CSQF\r\r\n+CSQF:0\r\n" + kOk, nullptr},
      {nullptr, "AT+SBDIX\r", "AT+SBDIX\r\r\n+SBDIX: 34, 6, 2, -1, 0, 0\r\n" + kOk, nullptr},
      {nullptr, "AT*R1\r", "AT*R1\r" + kOk, nullptr},
      {nullptr, "AT+CSQF\r", "AT+CSQF\r\r\n+CSQF:4\r\n" + kOk, nullptr},
      {"fail sbdix error", "AT+SBDIXA\r", "AT+SBDIXA\r\r\nERROR\r\n", nullptr},
      {"fail cgmr error", "AT+CGMR\r", "AT+CGMR\r\r\nERROR\r\n", nullptr},
      {"fail clear", "ATV0\r", "ATV0\r0\r", nullptr},
      {nullptr, "AT+SBDMTA?\r", "AT+SBDMTA?\r+SBDMTA:0\r\n0\r", nullptr},
  };
  for (const Row& r : rows) {
    if (r.control) control(sim, r.control);
    if (!r.send.isEmpty()) p.write(r.send);
    const QByteArray got = r.expect.isEmpty() ? p.readFor(50) : p.readUntil(r.expect);
    EXPECT_EQ(got, r.expect) << "after " << (r.control ? r.control : "") << " / " << r.send.left(40).toStdString();
    if (r.event) {
      EXPECT_EQ(sim.takeEvent(r.event), r.event) << "after " << r.send.toStdString();
    }
  }
  EXPECT_EQ(fileBytes(gateway + "/mo/000001.sbd"), "hello sea");
  EXPECT_EQ(fileBytes(gateway + "/mo/000002.sbd"), "hello sea");
  EXPECT_FALSE(QFile::exists(gateway + "/mo/000003.sbd"));  // a mailbox check files nothing
  EXPECT_EQ(fileBytes(gateway + "/mt/delivered/000001.sbd"), "ship ahoy");
  // The transcript keeps the text typed after READY among what the modem received.
  EXPECT_TRUE(transcriptBytes(world.path("transcript.txt"), "rx").contains("AT+SBDWT\rhello sea\r"));
}

TEST(IridiumSbd, SystemTimeCountsFrameTicksSinceTheEpoch) {
  SimWorld world;
  SimProcess sim(world, "iridium", {"--gateway", world.path("gw"), "--epoch", "2026-01-01T00:00:00Z"});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  const QDateTime epoch(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  const qint64 before = epoch.msecsTo(QDateTime::currentDateTimeUtc()) / 90;
  p.write("AT-MSSTM\r");
  const QByteArray got = p.readUntil(kOk);
  const qint64 after = epoch.msecsTo(QDateTime::currentDateTimeUtc()) / 90;
  const auto m = QRegularExpression("^AT-MSSTM\\r\\r\\n-MSSTM: ([0-9a-f]+)\\r\\n\\r\\nOK\\r\\n$").match(got);
  ASSERT_TRUE(m.hasMatch()) << got.toStdString();
  EXPECT_NE(m.captured(1).front(), '0');
  const qint64 ticks = m.captured(1).toLongLong(nullptr, 16);
  EXPECT_GE(ticks, before);
  EXPECT_LE(ticks, after);
}

// Ring alerts reach a registered modem only, wait for command mode, come
// once more when unanswered, and follow the result mode.
TEST(IridiumSbd, RingAlerts) {
  SimWorld world;
  SimProcess sim(world, "iridium", {"--gateway", world.path("gw")});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  // Not registered yet: a waiting message does not ring.
  control(sim, "mt first");
  EXPECT_EQ(p.readFor(150), "");
  p.write("AT+SBDIX\r");  // registers, collects the first
  EXPECT_EQ(p.readUntil(kOk), "AT+SBDIX\r\r\n+SBDIX: 0, 1, 1, 1, 5, 0\r\n" + kOk);
  // During a binary write the alert waits for the write's result.
  p.write("AT+SBDWB=3\r");
  EXPECT_EQ(p.readUntil("READY\r\n"), "AT+SBDWB=3\r\r\nREADY\r\n");
  control(sim, "mt second");
  EXPECT_EQ(sim.takeEvent("sbdring"), "sbdring queued=1 indication=on");
  EXPECT_EQ(p.readFor(50), "");
  p.write(withChecksum("abc"));
  EXPECT_EQ(p.readUntil("SBDRING\r\n"), "\r\n0\r\n" + kOk + "\r\nSBDRING\r\n");
  // Unanswered, it rings once more (ring-repeat, 20000 ms, later).
  EXPECT_EQ(p.readUntil("SBDRING\r\n"), "\r\nSBDRING\r\n");
  EXPECT_EQ(sim.takeEvent("sbdring"), "sbdring queued=1 indication=on");
  // A basic session answers it and detaches: the next message does not ring.
  p.write("AT+SBDI\r");
  EXPECT_EQ(p.readUntil(kOk), "AT+SBDI\r\r\n+SBDI: 1, 2, 1, 2, 6, 0\r\n" + kOk);
  control(sim, "mt third");
  EXPECT_EQ(p.readFor(150), "");
  // Registered again, with numeric results: the ring is its number.
  p.write("ATV0\rAT+SBDIX\r");
  EXPECT_EQ(p.readUntil("+SBDIX: 0, 3, 1, 3, 5, 0\r\n0\r"), "ATV0\r0\rAT+SBDIX\r+SBDIX: 0, 3, 1, 3, 5, 0\r\n0\r");
  control(sim, "mt fourth");
  EXPECT_EQ(p.readUntil("126\r"), "126\r");
  EXPECT_EQ(fileBytes(world.path("gw") + "/mo/000002.sbd"), "abc");
}

// A send-and-receive flow in the shape SBD client libraries run it, written
// from the AT command reference: set the port up, check the modem, write the
// message, run a session, answer the ring alert, read the message, clear.
TEST(IridiumSbd, ClientLibraryFlow) {
  SimWorld world;
  const QString gateway = world.path("gateway");
  SimProcess sim(world, "iridium", {"--gateway", gateway});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));

  // The library's command: write it, read until OK or ERROR; true on OK.
  auto command = [&p](const QByteArray& text, QByteArray* reply = nullptr) {
    p.write(text + "\r");
    const QByteArray got = p.readUntil("OK\r\n", 5000, true);
    if (reply) *reply = got;
    return got.contains("OK\r\n") && !got.contains("ERROR");
  };
  auto field = [](const QByteArray& reply, const char* pattern) {
    return QRegularExpression(pattern).match(QString::fromLatin1(reply));
  };

  for (const char* setup : {"AT", "ATE1", "AT&D0", "AT&K0", "AT+SBDMTA=1"}) ASSERT_TRUE(command(setup)) << setup;
  QByteArray reply;
  ASSERT_TRUE(command("AT+CGMR", &reply));
  EXPECT_EQ(field(reply, "Call Processor Version: (\\S+)").captured(1), "TA16005");
  ASSERT_TRUE(command("AT+CSQ", &reply));
  EXPECT_EQ(field(reply, "\\+CSQ:(\\d)").captured(1), "4");

  // Binary write: READY, the bytes and their checksum, status 0.
  const QByteArray report("\x01\x02position 52N 007W\xFF", 21);
  p.write("AT+SBDWB=" + QByteArray::number(report.size()) + "\r");
  ASSERT_TRUE(p.readUntil("READY\r\n").endsWith("READY\r\n"));
  p.write(withChecksum(report));
  reply = p.readUntil("OK\r\n", 5000, true);
  EXPECT_EQ(field(reply, "^\\s*(\\d+)").captured(1), "0") << reply.toStdString();

  // The session: six numbers, MO status 0-4 is success.
  ASSERT_TRUE(command("AT+SBDIX", &reply));
  auto session = field(reply, "\\+SBDIX: (\\d+), (\\d+), (\\d+), (-?\\d+), (\\d+), (\\d+)");
  ASSERT_TRUE(session.hasMatch()) << reply.toStdString();
  EXPECT_LE(session.captured(1).toInt(), 4);
  EXPECT_EQ(fileBytes(gateway + QString("/mo/%1.sbd").arg(session.captured(2).toInt(), 6, 10, QChar('0'))), report);
  ASSERT_TRUE(command("AT+SBDD0"));  // the message is ashore: clear the MO buffer

  // A message for the ship reaches the gateway: the modem rings, the
  // library answers with AT+SBDIXA and reads the message.
  {
    QFile mt(gateway + "/mt/order.sbd");
    ASSERT_TRUE(mt.open(QIODevice::WriteOnly));
    mt.write(QByteArray("\x10new course 270\x00", 16));
  }
  EXPECT_TRUE(p.readUntil("SBDRING\r\n", 5000).endsWith("SBDRING\r\n"));
  ASSERT_TRUE(command("AT+SBDIXA", &reply));
  session = field(reply, "\\+SBDIX: (\\d+), (\\d+), (\\d+), (-?\\d+), (\\d+), (\\d+)");
  ASSERT_TRUE(session.hasMatch()) << reply.toStdString();
  EXPECT_LE(session.captured(1).toInt(), 4);
  ASSERT_EQ(session.captured(3), "1");
  const int length = session.captured(5).toInt();
  EXPECT_EQ(length, 16);

  p.write("AT+SBDRB\r");
  const QByteArray echo = "AT+SBDRB\r";
  reply = p.readUntil("OK\r\n", 5000);
  ASSERT_GE(reply.size(), echo.size() + 4 + length);
  const QByteArray frame = reply.mid(echo.size());
  const int announced = (static_cast<unsigned char>(frame[0]) << 8) | static_cast<unsigned char>(frame[1]);
  EXPECT_EQ(announced, length);
  const QByteArray message = frame.mid(2, announced);
  EXPECT_EQ(frame.mid(2, announced + 2), withChecksum(message));
  EXPECT_EQ(message, QByteArray("\x10new course 270\x00", 16));

  ASSERT_TRUE(command("AT+SBDD2"));
  ASSERT_TRUE(command("AT+SBDSX", &reply));
  EXPECT_TRUE(reply.contains("+SBDSX: 0, 3, 0, -1, 0, 0")) << reply.toStdString();
  EXPECT_EQ(fileBytes(gateway + "/mt/delivered/000001.sbd"), QByteArray("\x10new course 270\x00", 16));
}
