// The recorder simulator as the USB and network entry libraries meet it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <cmath>

#include "recorder/profile.h"
#include "simtest.h"

using namespace devsimtest;

namespace {

const QByteArray kGuid = "3B6D41F0-C258-4E9A-B713-0D2A6F9E84C1";

struct Step {
  const char* control;  // a control command first, or nullptr
  QByteArray send;      // bytes to the recorder
  QByteArray expect;    // its whole reply; empty: nothing at all
};

QByteArray configure(int samples, int fifth, int code) {
  return QString::asprintf("P1%4.4d%2.2d%2.2d\n\r", samples, fifth, code).toLatin1();
}

void runSteps(SimProcess& sim, Port& port, const std::vector<Step>& steps, QByteArray* sent) {
  for (const Step& s : steps) {
    if (s.control) control(sim, s.control);
    if (s.send.isEmpty()) continue;
    ASSERT_TRUE(port.write(s.send));
    sent->append(s.send);
    const QByteArray got = s.expect.isEmpty() ? port.readFor(150) : port.readUntil(s.expect, 2000);
    EXPECT_EQ(got, s.expect) << "after " << s.send.toStdString();
  }
}

}  // namespace

TEST(Recorder, PelioCommandsAndKnobs) {
  SimWorld world;
  const QString transcript = world.path("transcript.txt");
  SimProcess sim(world, "recorder", {"--insert-delay", "-1", "--transcript", transcript});
  ASSERT_TRUE(sim.ready());
  Port port;
  ASSERT_TRUE(port.open(sim.field("port"))) << port.lastError().toStdString();
  const std::vector<Step> steps = {
      {nullptr, "D\r", "Device present\r\n?"},
      {nullptr, "D00\r", "Device present\r\n?"},
      {nullptr, "V\r", "Version 3.6\r\n?"},
      {nullptr, "hs\r", "150\r\n?"},
      {nullptr, "hv\r", "Pelio\r\n?"},
      {nullptr, "hm\r", "PR-10\r\n?"},
      {nullptr, "hc\r", "2 5000.2 15000.7\r\n?"},
      {nullptr, "hd\r", "Calibrated\r\n120324\r\n?"},
      {nullptr, configure(375, 9, 2), "P1 OK\r\n?"},
      {nullptr, "P103750902\r\n", "P1 FAIL\r\n?"},  // CR LF instead of LF CR
      {nullptr, configure(375, 9, 13), "P1 FAIL\r\n?"},  // no such probe
      {nullptr, configure(0, 9, 2), "P1 FAIL\r\n?"},
      {nullptr, "P2\r", "P2 OK\r\n?"},
      {nullptr, "P3\r", "P3 FAIL\r\n?"},
      {nullptr, "P4\r", "P4 FAIL\r\n?"},
      {"canister on", "P2\r", "P2 FAIL\r\n?"},
      {nullptr, "P3\r", "P3 OK\r\n?"},
      {nullptr, "P4\r", "P4 PASS:   10012.0000      -0.0500\r\n?"},
      {"scale 0.8", "P4\r", "P4 PASS:       0.8000      -0.0500\r\n?"},
      {nullptr, "Z", "ABORT\r\n?"},
      {nullptr, "\r", "?"},
      {nullptr, "hello\r", "Unrecognised command\r\n?"},
      {nullptr, "Xdirect\r\n", "Unrecognised command\r\n?"},  // Pelio: no direct mode
      {nullptr, "AT+GMM\r", "Unrecognised command\r\n?"},     // another device's probe
      {nullptr, kGuid + "Z", "ABORT\r\n?"},                     // "Z" clears a half line
      {nullptr, QByteArray(300, 'x') + "hs\r", ""},              // an over-long line goes whole
      {nullptr, "D\r", "Device present\r\n?"},
      {"firmware 1.99", "V\r", "Version 1.99\r\n?"},
      {nullptr, "hv\r", "Unrecognised command\r\n?"},
      {nullptr, "hd\r", "Unrecognised command\r\n?"},
      {"firmware 2.01", "hv\r", "Pelio\r\n?"},
      {"serial 100", "hs\r", "100\r\n?"},
      {"cal-date 150307", "hd\r", "Calibrated\r\n150307\r\n?"},
      {"reply P4 P4 PASS: 0.8 0\\r\\n?", "P4\r", "P4 PASS: 0.8 0\r\n?"},
      {"reply P2 silent", "P2\r", ""},
      {"reply P2 default", "P2\r", "P2 FAIL\r\n?"},
      {"silent on", "D\r", ""},
      {"silent off", "D\r", "Device present\r\n?"},
      {"launch fail", "P5\r", "P5 FAIL\r\n?"},
  };
  QByteArray sent;
  runSteps(sim, port, steps, &sent);

  EXPECT_EQ(controlError(sim, "serial many"), "serial takes a whole number from 0 to 999999");
  EXPECT_TRUE(controlError(sim, "no-such-knob 1").startsWith("unknown command"));
  // Garbage keeps the length and the line ends, and nothing else.
  control(sim, "garbage on");
  port.write("D\r");
  sent += "D\r";
  const QByteArray garbage = port.readFor(200);
  EXPECT_EQ(garbage.size(), 17);
  EXPECT_EQ(garbage.mid(14, 2), "\r\n");
  EXPECT_FALSE(garbage.contains("Device"));
  EXPECT_FALSE(garbage.contains('?'));

  // The transcript holds exactly what the suite wrote.
  EXPECT_EQ(transcriptBytes(transcript, "rx"), sent);
  EXPECT_TRUE(transcriptBytes(transcript, "tx").startsWith("Device present\r\n?Device present\r\n?Version 3.6"));
  EXPECT_TRUE(readText(transcript).contains(" rx P103750902\\n\\r\n"));
  EXPECT_TRUE(readText(transcript).contains("held back"));
  EXPECT_EQ(sim.stop(), 0);
}

TEST(Recorder, BanduIdentityAndInsertion) {
  SimWorld world;
  SimProcess sim(world, "recorder", {"--model", "bandu", "--insert-delay", "4000"});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.field("value"), "\\Device\\USBSER000");
  Port port;
  ASSERT_TRUE(port.open(sim.field("port")));
  const std::vector<Step> steps = {
      {nullptr, "D\r", "Device present - Bandu\r\n?"},
      {nullptr, "D00\r", "Device present - Bandu\r\n?"},
      {nullptr, "V\r", "Version 4.1\r\n?"},
      {nullptr, "hs\r", "250\r\n?"},
      {nullptr, "hv\r", "Bandu\r\n?"},
      {nullptr, "hm\r", "BR-20\r\n?"},
      // The probe goes in 4000 ms (scaled) after the launcher was seen empty.
      {nullptr, "P2\r", "P2 OK\r\n?"},
      {nullptr, "P3\r", "P3 FAIL\r\n?"},
  };
  QByteArray sent;
  runSteps(sim, port, steps, &sent);
  EXPECT_EQ(sim.takeEvent("canister"), "canister inserted");
  port.write("P3\r");
  EXPECT_EQ(port.readUntil("?"), "P3 OK\r\n?");
  port.write("P4\r");
  EXPECT_TRUE(port.readUntil("?").startsWith("P4 PASS:"));
}

// A whole drop: the raw lines convert, through the suite's formulas, back to
// the profile at the fall-rate depth the suite computes for their numbers.
TEST(Recorder, DropsFollowTheProfile) {
  struct Case {
    const char* model;
    int serial;
    int probe;
    int samples;
    QByteArray end;
  };
  const Case cases[] = {{"pelio", 150, 6, 40, "P5 STOPPED\r\n?"},
                        {"pelio", 100, 2, 25, "P5 STOPPED\r\n?"},
                        {"bandu", 210, 11, 30, "END\r\n?"}};
  const devsim::OceanProfile profile = devsim::OceanProfile::standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    SimWorld world;
    const QString log = world.path("drop.log");
    SimProcess sim(world, "recorder", {"--model", c.model, "--serial", QString::number(c.serial), "--rate", "200",
                      "--canister", "on", "--drop-log", log});
    ASSERT_TRUE(sim.ready());
    Port port;
    ASSERT_TRUE(port.open(sim.field("port")));
    port.write(configure(c.samples, 9, c.probe));
    ASSERT_EQ(port.readUntil("?"), "P1 OK\r\n?");
    port.write("P5\r");
    const QByteArray drop = port.readUntil(c.end, 5000);
    ASSERT_TRUE(drop.startsWith("P5 START OK\r\n?P5 START\r\nP5 PASS\r\n")) << drop.left(60).toStdString();
    ASSERT_TRUE(drop.endsWith(c.end));
    const QList<QByteArray> lines = drop.mid(33, drop.size() - 33 - c.end.size()).split('\n');
    ASSERT_EQ(lines.size(), c.samples + 1);  // the last split is empty

    const QStringList rows = readText(log).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^\\d"));
    ASSERT_EQ(rows.size(), c.samples);
    for (int k = 1; k <= c.samples; ++k) {
      const QByteArray raw = lines[k - 1];
      ASSERT_TRUE(raw.endsWith('\r'));
      const QStringList f = rows[k - 1].split(' ');
      EXPECT_EQ(f[0].toInt(), k);
      const int n = c.serial <= 121 ? k + 1 : (c.serial >= 200 && c.serial <= 236) ? k - 2 : k - 1;
      EXPECT_EQ(f[1].toInt(), n);
      const double t = std::max(n, 0) / 10.0;
      const double z = 6.691 * t - 0.00225 * t * t;
      EXPECT_NEAR(f[3].toDouble(), z, 1e-3);
      EXPECT_EQ(f[5].toLatin1(), raw.chopped(1));
      const float value = raw.chopped(1).toFloat();
      if (c.probe >= 10) {
        const double v = value * 6.656 / (1 - value * 0.00003008);
        EXPECT_NEAR(v, profile.soundVelocity(z), 5e-3);  // the raw text has three decimals
      } else {
        const double l = std::log(value);
        const double temp =
            1.0 / (0.001290123 + 0.00023322529 * l + 4.5791293e-7 * l * l + 7.1625593e-8 * l * l * l) - 273.15;
        EXPECT_NEAR(temp, profile.temperature(z), 2e-3);
      }
    }
    EXPECT_EQ(sim.takeEvent("drop-end"), QString("drop-end lines=%1").arg(c.samples));
    // The spent canister is taken out after the drop.
    port.write("P3\r");
    EXPECT_EQ(port.readUntil("?"), "P3 FAIL\r\n?");
  }
}

TEST(Recorder, DropFaults) {
  SimWorld world;
  SimProcess sim(world, "recorder", {"--rate", "100", "--canister", "on"});
  ASSERT_TRUE(sim.ready());
  const QString port = sim.field("port");
  Port p;
  ASSERT_TRUE(p.open(port));
  p.write("P5\r");
  EXPECT_EQ(p.readUntil("?"), "P5 FAIL\r\n?");  // never configured

  // Lines stop mid-drop; during a drop only the abort is heard.
  control(sim, "stop-after 5");
  p.write(configure(20, 9, 2));
  ASSERT_EQ(p.readUntil("?"), "P1 OK\r\n?");
  p.write("P5\r");
  EXPECT_EQ(sim.takeEvent("drop-lines-stopped"), "drop-lines-stopped lines=5");
  p.write("D\r");
  const QByteArray stopped = p.readFor(300);
  EXPECT_EQ(stopped.count('\n'), 1 + 2 + 5) << stopped.toStdString();
  EXPECT_FALSE(stopped.contains("STOPPED"));
  EXPECT_FALSE(stopped.contains("Device"));
  p.write("Z");
  EXPECT_EQ(p.readUntil("?"), "ABORT\r\n?");
  EXPECT_EQ(sim.takeEvent("drop-aborted"), "drop-aborted lines=5 by=Z");

  // Unplugged mid-drop: the open port fails and the map entry goes; replugged
  // under the same name on a new device.
  const QString firstDevice = sim.field("device");
  control(sim, "stop-after -1");
  control(sim, "unplug-after 3");
  control(sim, "rate 2");
  control(sim, "canister on");
  p.write("P5\r");
  QByteArray got;
  int n = 0;
  for (int i = 0; i < 1000 && (n = p.readOnce(&got)) >= 0; ++i) QThread::msleep(2);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(got.count('\n'), 1 + 2 + 3) << got.toStdString();
  EXPECT_EQ(sim.takeEvent("unplugged"), "unplugged");
  EXPECT_TRUE(mapLines(world).filter(port).isEmpty());
  p.close();
  EXPECT_FALSE(p.open(port));
  const QStringList replug = control(sim, "replug");
  ASSERT_EQ(mapLines(world).filter(QRegularExpression("\\s" + port + "\\s")).size(), 1);
  Port again;
  ASSERT_TRUE(again.open(port));
  again.write("D\r");
  EXPECT_EQ(again.readUntil("?"), "Device present\r\n?");
  // Power went with the cable: no launch before a new configuration.
  again.write("P5\r");
  EXPECT_EQ(again.readUntil("?"), "P5 FAIL\r\n?");
  EXPECT_FALSE(replug.isEmpty());
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_TRUE(mapLines(world).isEmpty());
}

// Failure modes set on the command line and through the control channel: the
// raw lines, the events at their onsets and the drop log's seventh column.
TEST(Recorder, DropFaultKnobs) {
  SimWorld world;
  const QString log = world.path("drop.log");
  SimProcess sim(world, "recorder", {"--rate", "200", "--canister", "on", "--drop-log", log, "--spikes", "4@1"});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(controlError(sim, "wire-break deep"), "wire-break takes a depth in metres (0 to 20000) or off");
  EXPECT_EQ(control(sim, "wire-break 3").value(0), "wire-break 3");
  Port port;
  ASSERT_TRUE(port.open(sim.field("port")));
  port.write(configure(40, 9, 6));
  ASSERT_EQ(port.readUntil("?"), "P1 OK\r\n?");
  port.write("P5\r");
  const QByteArray drop = port.readUntil("P5 STOPPED\r\n?", 5000);
  ASSERT_TRUE(drop.startsWith("P5 START OK\r\n?P5 START\r\nP5 PASS\r\n")) << drop.left(60).toStdString();
  const QList<QByteArray> lines = drop.mid(33).split('\n');
  ASSERT_EQ(lines.size(), 40 + 2);  // the end line and its prompt after the data
  // Serial 150 numbers line k as sample k - 1: line 3 is the first at or
  // below 1 m (1.338 m), line 6 the first at or below 3 m (3.345 m).
  const QByteArray surface = lines[0].chopped(1);
  EXPECT_EQ(lines[1].chopped(1), surface);
  EXPECT_NEAR(lines[2].chopped(1).toDouble(), devsim::thermistorResistance(24.5 + 4), 0.1);
  EXPECT_EQ(lines[3].chopped(1), surface);
  EXPECT_EQ(lines[4].chopped(1), surface);
  for (int k = 6; k <= 15; ++k) EXPECT_NE(lines[k - 1].chopped(1), surface) << "erratic at line " << k;
  for (int k = 16; k <= 40; ++k) EXPECT_EQ(lines[k - 1], "3100.0\r") << k;
  EXPECT_EQ(sim.takeEvent("drop-fault"), "drop-fault spike size=4 line=3 depth=1.338");
  EXPECT_EQ(sim.takeEvent("drop-fault"), "drop-fault wire-break line=6 depth=3.345");
  EXPECT_EQ(sim.takeEvent("drop-end"), "drop-end lines=40");

  const QStringList text = readText(log).split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(text.contains("# faults wire-break=3 spikes=4@1 fault-seed=1"));
  const QStringList rows = text.filter(QRegularExpression("^\\d"));
  ASSERT_EQ(rows.size(), 40);
  EXPECT_EQ(rows[1].split(' ').size(), 6);
  EXPECT_TRUE(rows[2].endsWith(" 24.5000 " + QString::fromLatin1(lines[2].chopped(1)) + " spike")) << rows[2].toStdString();
  EXPECT_TRUE(rows[39].endsWith(" 3100.0 wire-break")) << rows[39].toStdString();
  EXPECT_EQ(sim.stop(), 0);
}

TEST(Recorder, LineSpeedMustMatch) {
  SimWorld world;
  const QString transcript = world.path("t.txt");
  SimProcess sim(world, "recorder", {"--transcript", transcript});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port"), "4800,N,8,1"));
  p.write("D\r");
  EXPECT_EQ(p.readFor(200), "");
  EXPECT_TRUE(readText(transcript).contains("port set to 4800 bit/s, the device runs at 19200: noise, ignored"));
  control(sim, "speed-check off");
  p.write("D\r");
  EXPECT_EQ(p.readUntil("?"), "Device present\r\n?");
}

TEST(Recorder, NetworkBanduServesOneClientAtATime) {
  SimWorld world;
  SimProcess sim(world, "recorder", {"--model", "bandu", "--network", "--tcp-port", "0"});
  ASSERT_TRUE(sim.ready());
  const QStringList where = sim.field("tcp").split(':');
  ASSERT_EQ(where.size(), 2);
  EXPECT_EQ(where[0], "127.0.0.1");
  const quint16 tcpPort = where[1].toUShort();
  EXPECT_TRUE(mapLines(world).isEmpty());

  auto ask = [](QTcpSocket& s, const QByteArray& command) {
    s.write(command);
    s.waitForBytesWritten(1000);
    QByteArray got;
    for (int i = 0; i < 50 && !got.endsWith('?'); ++i) {
      s.waitForReadyRead(100);
      got += s.readAll();
    }
    return got;
  };
  QTcpSocket first;
  first.connectToHost("127.0.0.1", tcpPort);
  ASSERT_TRUE(first.waitForConnected(2000));
  EXPECT_EQ(ask(first, "D00\r"), "Device present - Bandu\r\n?");
  EXPECT_EQ(ask(first, "Xdirect\r\n"), "Unrecognised command\r\n?");  // direct mode is a USB matter

  QTcpSocket second;
  second.connectToHost("127.0.0.1", tcpPort);
  ASSERT_TRUE(second.waitForConnected(2000));
  EXPECT_TRUE(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(2000));
  EXPECT_EQ(ask(first, "hs\r"), "250\r\n?");

  control(sim, "unplug");
  EXPECT_TRUE(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(2000));
  QTcpSocket refused;
  refused.connectToHost("127.0.0.1", tcpPort);
  EXPECT_FALSE(refused.waitForConnected(1000));
  control(sim, "replug");
  QTcpSocket third;
  third.connectToHost("127.0.0.1", tcpPort);
  ASSERT_TRUE(third.waitForConnected(2000));
  EXPECT_EQ(ask(third, "V\r"), "Version 4.1\r\n?");
  EXPECT_EQ(sim.stop(), 0);
}
