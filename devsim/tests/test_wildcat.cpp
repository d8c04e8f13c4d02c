// The WildCat PTT simulator as the transmitter server's ARGOS poll meets it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "simtest.h"
#include "wildcat/frames.h"

using namespace devsimtest;

namespace {

const QByteArray kStart = "5E2F9C07-A4B3-4D18-8E60-C91B3D7A250F";
const QByteArray kStop = "7C3E0B9D-2F61-4A07-9D3C-5B7E18F2C604";
const QByteArray kIdentify = "3B6D41F0-C258-4E9A-B713-0D2A6F9E84C1";

// A 32-byte ARGOS message: CRC (low byte first), sequence number, 29 data bytes.
QByteArray message(int sequence, const QByteArray& data, bool goodCrc = true) {
  QByteArray body(30, '\0');
  body[0] = static_cast<char>(sequence);
  for (int i = 0; i < 29 && i < data.size(); ++i) body[1 + i] = data[i];
  quint16 crc = 0xFFFF;
  for (const char c : body) {
    crc ^= static_cast<quint16>(static_cast<unsigned char>(c) << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
  }
  if (!goodCrc) crc ^= 1;
  return QByteArray(1, static_cast<char>(crc & 0xFF)) + QByteArray(1, static_cast<char>(crc >> 8)) + body;
}

QByteArray frame(const QByteArray& payload, int checkDelta = 0) {
  unsigned sum = 0;
  for (const char c : payload) sum += static_cast<unsigned char>(c);
  return QByteArray("\x2A\x00", 2) + static_cast<char>(payload.size()) + payload +
         static_cast<char>((sum + checkDelta) & 0xFF);
}

// The record's lines from `from` on, without their time stamps.
QStringList recordLines(const QString& path, qsizetype from = 0) {
  QStringList out;
  const QStringList lines = readText(path).split('\n', Qt::SkipEmptyParts);
  for (qsizetype i = from; i < lines.size(); ++i) out << lines[i].mid(13);
  return out;
}

}  // namespace

TEST(Wildcat, CrcIsCcittFalse) { EXPECT_EQ(devsim::crc16CcittFalse("123456789"), 0x29B1); }

TEST(Wildcat, CommandsFramesAndSlots) {
  SimWorld world;
  const QString record = world.path("frames.txt");
  SimProcess sim(world, "wildcat", {"--frames", record, "--first-now", "2000", "--now-interval", "3000"});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port"), "4800,N,8,1"));
  p.write(kIdentify);
  EXPECT_EQ(p.readUntil("\r\n"), "WildCat ARGOS PTT, firmware 2.3, ID 2B41C7\r\n");
  p.write(kStart);
  EXPECT_EQ(p.readUntil("\r\n"), "TX ON\r\n");
  EXPECT_TRUE(p.readUntil("\r\n", 2000).startsWith("Now: "));
  EXPECT_EQ(sim.takeEvent("slot"), "slot 1 transmit nothing");

  // One message for the next slots, then faulty frames that change nothing.
  const QByteArray m7 = message(7, "position 45 00.000S");
  p.write(frame(m7));
  EXPECT_EQ(sim.takeEvent("slot"), "slot 2 transmit seq=7");
  p.write(frame(message(8, "x", false)) + frame(message(9, "y"), 1) + frame("abc"));
  EXPECT_EQ(sim.takeEvent("slot"), "slot 3 transmit seq=7");
  // A block of four is cycled by the PTT itself.
  p.write(frame(message(20, "a") + message(21, "b") + message(22, "c") + message(23, "d")));
  for (const char* expected : {"slot 4 transmit seq=20", "slot 5 transmit seq=21", "slot 6 transmit seq=22",
                               "slot 7 transmit seq=23", "slot 8 transmit seq=20"})
    EXPECT_EQ(sim.takeEvent("slot"), expected);
  p.write("AT+GMM\r");
  // The three-byte stop marker followed straight by the stop command.
  p.write(QByteArray("\x2A\x00\x00", 3) + kStop);
  const QByteArray tail = p.readUntil("TX OFF\r\n", 3000, true);
  EXPECT_TRUE(tail.endsWith("TX OFF\r\n"));
  // One closing slot after the stop command, then none.
  QString slotLine;
  do slotLine = sim.takeEvent("slot");
  while (!slotLine.isEmpty() && !slotLine.endsWith("(closing)"));
  EXPECT_TRUE(slotLine.endsWith("transmit nothing (closing)")) << slotLine.toStdString();
  EXPECT_EQ(controlError(sim, "now"), "not transmitting");
  p.write(QByteArray("\x2A\x00\x00\x00", 4) + QByteArray("\x2A\x00\x20" "abc", 6));
  EXPECT_EQ(sim.takeEvent("noise *"), "noise *\\x00 abc");

  QStringList lines = recordLines(record).filter(QRegularExpression("^(command|frame|noise)"));
  const QString m7hex = QString::fromLatin1(m7.toHex().toUpper());
  const QStringList expected = {
      "command identify",
      "command start",
      "frame single length=32 check=ok seq=7 crc=ok accepted payload=" + m7hex,
      "frame single length=32 check=ok seq=8 crc=bad rejected payload=",
      "frame single length=32 check=bad seq=9 crc=ok rejected payload=",
      "frame unexpected length=3 check=ok rejected payload=616263",
      "frame block length=128 check=ok seq=20,21,22,23 crc=ok,ok,ok,ok accepted payload=",
      "noise AT+GMM\\r",
      "frame stop-marker-short (3 bytes)",
      "command stop",
      "frame stop-marker",
      "noise *\\x00 abc",
  };
  ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
  for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString();
}

TEST(Wildcat, WrongSpeedAndSilence) {
  SimWorld world;
  const QString transcript = world.path("t.txt");
  SimProcess sim(world, "wildcat", {"--transcript", transcript, "--first-now", "1000", "--now-interval", "1000"});
  ASSERT_TRUE(sim.ready());
  {
    Port p;  // the Iridium probe's speed
    ASSERT_TRUE(p.open(sim.field("port"), "19200,N,8,1"));
    p.write(kIdentify);
    EXPECT_EQ(p.readFor(200), "");
  }
  EXPECT_TRUE(readText(transcript).contains("port set to 19200 bit/s, the device runs at 4800: noise, ignored"));
  Port p;
  ASSERT_TRUE(p.open(sim.field("port"), "4800,N,8,1"));
  control(sim, "silent on");
  p.write(kStart);
  EXPECT_EQ(sim.takeEvent("slot"), "slot 1 transmit nothing");  // it still works, it just says nothing
  EXPECT_EQ(p.readFor(200), "");
  control(sim, "silent off");
  EXPECT_TRUE(p.readUntil("\r\n", 2000).startsWith("Now: "));
}

// After a stop command the PTT still reports its next slot ("closing"), so
// that the host can end the transmission there; then no more slots.
TEST(Wildcat, ClosingSlotsAfterTheStopCommand) {
  for (const int closing : {1, 0}) {
    SCOPED_TRACE(closing);
    SimWorld world;
    SimProcess sim(world, "wildcat", {"--first-now", "100", "--now-interval", "300", "--closing-slots",
                      QString::number(closing)});
    ASSERT_TRUE(sim.ready());
    Port p;
    ASSERT_TRUE(p.open(sim.field("port"), "4800,N,8,1"));
    p.write(kStart);
    EXPECT_EQ(sim.takeEvent("slot"), "slot 1 transmit nothing");
    p.write(frame(message(3, "z")));
    EXPECT_EQ(sim.takeEvent("slot"), "slot 2 transmit seq=3");
    p.write(kStop);
    EXPECT_EQ(p.readUntil("TX OFF\r\n", 3000, true).right(8), "TX OFF\r\n");
    if (closing) {
      EXPECT_EQ(sim.takeEvent("slot"), "slot 3 transmit nothing (closing)");
      EXPECT_TRUE(p.readUntil("\r\n", 2000).startsWith("Now: "));
    }
    EXPECT_EQ(controlError(sim, "now"), "not transmitting");
  }
}
