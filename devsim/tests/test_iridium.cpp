// The Iridium modem simulator as the transmitter server's SBD session meets it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "simtest.h"

using namespace devsimtest;

namespace {

QByteArray withChecksum(const QByteArray& message) {
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  QByteArray out = message;
  out += static_cast<char>((sum >> 8) & 0xFF);
  out += static_cast<char>(sum & 0xFF);
  return out;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(Iridium, AtCommandsAndGateway) {
  SimWorld world;
  const QString gateway = world.path("gateway");
  SimProcess sim(world, "iridium", {"--gateway", gateway, "--binary-timeout", "4000"});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.field("gateway"), QDir(gateway).absolutePath());
  EXPECT_TRUE(sim.field("value").startsWith("\\Device\\Serial"));
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  // A message waiting ashore, from a file in the folder.
  {
    QFile mt(gateway + "/mt/a-first.sbd");
    ASSERT_TRUE(mt.open(QIODevice::WriteOnly));
    mt.write("hello ship");
  }
  const QByteArray ok = "\r\nOK\r\n";
  const QByteArray three("\x01\x02\xFF", 3);
  struct Row {
    const char* control;
    QByteArray send;
    QByteArray expect;
  };
  const std::vector<Row> rows = {
      {nullptr, "AT\r", "AT\r" + ok},
      {nullptr, "AT+CGMM\r", "AT+CGMM\r\r\nIRIDIUM 9600 Family SBD Transceiver\r\n" + ok},
      {nullptr, "AT+GMM\r", "AT+GMM\r\r\nIRIDIUM 9600 Family SBD Transceiver\r\n" + ok},
      {nullptr, "AT+CSQ\r", "AT+CSQ\r\r\n+CSQ:4\r\n" + ok},
      {"signal 2", "AT+CSQ\r", "AT+CSQ\r\r\n+CSQ:2\r\n" + ok},
      {nullptr, "D\rAT\r", "D\rAT\r" + ok},  // another device's probe is echoed, not answered
      {nullptr, "AT+NOSUCH\r", "AT+NOSUCH\r\r\nERROR\r\n"},
      // Binary write: status 0 accepted, 2 checksum wrong, 3 size wrong.
      {nullptr, "AT+SBDWB=3\r", "AT+SBDWB=3\r\r\nREADY\r\n"},
      {nullptr, withChecksum(three), "\r\n0\r\n" + ok},
      {nullptr, "AT+SBDWB=3\r", "AT+SBDWB=3\r\r\nREADY\r\n"},
      {nullptr, three + QByteArray("\x01\x03", 2), "\r\n2\r\n" + ok},
      {nullptr, "AT+SBDWB=341\r", "AT+SBDWB=341\r\r\n3\r\n" + ok},
      {nullptr, "AT+SBDWB=0\r", "AT+SBDWB=0\r\r\n3\r\n" + ok},
      // The session sends the accepted message and brings the first waiting one.
      {"signal 4", "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 1, 1, 1, 1, 10, 0\r\n" + ok},
      {nullptr, "AT+SBDRB\r", "AT+SBDRB\r" + QByteArray("\x00\x0A", 2) + withChecksum("hello ship") + ok},
      {nullptr, "AT+SBDD2\r", "AT+SBDD2\r\r\n0\r\n" + ok},
      {nullptr, "AT+SBDRB\r", "AT+SBDRB\r" + QByteArray(4, '\0') + ok},
      {"mt second\\x00", "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 0, 2, 1, 2, 7, 0\r\n" + ok},
      {nullptr, "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 0, 2, 0, 0, 0, 0\r\n" + ok},
      // Echo and result codes.
      {nullptr, "ATE0\r", "ATE0\r" + ok},
      {nullptr, "AT\r", ok},
      {nullptr, "ATV0\r", "0\r"},
      {nullptr, "AT+SBDD0\r", "0\r\n0\r"},
      {nullptr, "ATE1V1\r", ok},  // typed while echo was off
      // Faults at each stage.
      {"fail cgmm error", "AT+CGMM\r", "AT+CGMM\r\r\nERROR\r\n"},
      {"fail sbdd 1", "AT+SBDD2\r", "AT+SBDD2\r\r\n1\r\n" + ok},
      {"fail sbdwb-status=2", "AT+SBDWB=3\r", "AT+SBDWB=3\r\r\nREADY\r\n"},
      {nullptr, withChecksum(three), "\r\n2\r\n" + ok},
      {"fail sbdi silent", "AT+SBDI\r", "AT+SBDI\r"},
      {"fail clear", "AT+CGMM\r", "AT+CGMM\r\r\nIRIDIUM 9600 Family SBD Transceiver\r\n" + ok},
      {nullptr, "AT+SBDWB=3\r", "AT+SBDWB=3\r\r\nREADY\r\n"},
      {nullptr, withChecksum(three), "\r\n0\r\n" + ok},
      {"session fail", "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 2, 2, 2, 0, 0, 0\r\n" + ok},
      {"signal 0", "AT+CSQ\r", "AT+CSQ\r\r\n+CSQ:0\r\n" + ok},
      {"session ok", "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 2, 2, 2, 0, 0, 0\r\n" + ok},
      {"mo-status 32", "AT+SBDI\r", "AT+SBDI\r\r\n+SBDI: 32, 2, 2, 0, 0, 0\r\n" + ok},
      {"silent on", "AT\r", ""},
      {"silent off", "AT\r", "AT\r" + ok},
  };
  for (const Row& r : rows) {
    if (r.control) control(sim, r.control);
    p.write(r.send);
    const QByteArray got = r.expect.isEmpty() || r.expect == "AT+SBDI\r" ? p.readFor(400) : p.readUntil(r.expect);
    EXPECT_EQ(got, r.expect.isEmpty() ? QByteArray() : r.expect) << "after " << r.send.toStdString();
  }
  EXPECT_EQ(fileBytes(gateway + "/mo/000001.sbd"), three);
  EXPECT_FALSE(QFile::exists(gateway + "/mo/000002.sbd"));
  EXPECT_EQ(fileBytes(gateway + "/mt/delivered/000001.sbd"), "hello ship");
  EXPECT_EQ(fileBytes(gateway + "/mt/delivered/000002.sbd"), QByteArray("second\0", 7));
  EXPECT_TRUE(QDir(gateway + "/mt").entryList(QDir::Files).isEmpty());
  const QString log = readText(gateway + "/gateway.log");
  EXPECT_TRUE(log.contains("MO 000001 3 bytes: 0102FF")) << log.toStdString();
  EXPECT_TRUE(log.contains("MT 000001 10 bytes from a-first.sbd"));
}

TEST(Iridium, BinaryWriteTimesOutAndSessionsTakeTheirTime) {
  SimWorld world;
  // Scale 0.05: the 4000 ms binary time-out is 200 ms, the 3000 ms session 150 ms.
  SimProcess sim(world, "iridium", {"--gateway", world.path("gw"), "--binary-timeout", "4000"});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  p.write("AT+SBDWB=5\r");
  EXPECT_EQ(p.readUntil("READY\r\n"), "AT+SBDWB=5\r\r\nREADY\r\n");
  p.write("ab");
  EXPECT_EQ(p.readFor(100), "");
  EXPECT_EQ(p.readUntil("OK\r\n", 1000), "\r\n1\r\n\r\nOK\r\n");
  // Commands typed during a session are answered after it.
  p.write("AT+SBDI\rAT\r");
  EXPECT_EQ(p.readFor(60), "AT+SBDI\r");
  EXPECT_EQ(p.readUntil("AT\r\r\nOK\r\n", 1000), "\r\n+SBDI: 0, 1, 0, 0, 0, 0\r\n\r\nOK\r\nAT\r\r\nOK\r\n");
}
