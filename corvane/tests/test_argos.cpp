// ARGOS messages and WildCat frames built from records, the latitude of a
// position and the transmit duration.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "corvane/core/argos.h"

namespace corvane {
namespace {

TxData recordOf(std::size_t length) {
  TxData r;
  for (std::size_t i = 0; i < length; ++i) r.data.push_back(static_cast<char>(i * 7 + 3));
  return r;
}

std::uint8_t byteAt(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

TEST(ArgosMessages, CrcIsCcittFalse) {
  EXPECT_EQ(crc16CcittFalse("123456789"), 0x29B1);
  EXPECT_EQ(crc16CcittFalse(""), 0xFFFF);
}

// Each payload: CRC of bytes 2 to 31 low byte first, the sequence, 29 data
// bytes with zeros past the end of the record; bytes from 116 on never go.
TEST(ArgosMessages, PayloadsCarryTheDataInSlicesOf29) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{116}, std::size_t{200}}) {
    SCOPED_TRACE(length);
    const TxData record = recordOf(length);
    std::uint8_t sequence = 7;
    const ArgosMessages m = BuildArgosMessages(record, sequence, true);
    EXPECT_EQ(sequence, 11);
    for (std::size_t k = 0; k < 4; ++k) {
      const std::string& frame = m.singles[k];
      ASSERT_EQ(frame.size(), kSingleFrame);
      const std::string payload = frame.substr(3, 32);
      EXPECT_EQ(byteAt(payload, 2), 7 + k);
      for (std::size_t i = 0; i < 29; ++i) {
        const std::size_t at = 29 * k + i;
        EXPECT_EQ(payload[3 + i], at < length ? record.data[at] : '\0') << "k " << k << " i " << i;
      }
      const std::uint16_t crc = crc16CcittFalse(std::string_view(payload).substr(2));
      EXPECT_EQ(byteAt(payload, 0), crc & 0xFF);
      EXPECT_EQ(byteAt(payload, 1), crc >> 8);
    }
    EXPECT_TRUE(m.block.empty());
  }
}

// A frame: 0x2A 0x00 length, payload, the sum of the payload bytes (CRC
// bytes included) modulo 256. The stop marker is the frame of nothing.
TEST(ArgosMessages, FramesAndTheirCheckByte) {
  std::uint8_t sequence = 0;
  const ArgosMessages m = BuildArgosMessages(recordOf(60), sequence, true);
  for (const std::string& frame : m.singles) {
    EXPECT_EQ(frame.substr(0, 3), std::string("\x2A\x00\x20", 3));
    unsigned sum = 0;
    for (std::size_t i = 3; i < 35; ++i) sum += byteAt(frame, i);
    EXPECT_EQ(byteAt(frame, 35), sum % 256);
  }
  EXPECT_EQ(wildcatFrame(""), kWildcatStopMarker);
  EXPECT_EQ(kWildcatResetMarker, kWildcatStopMarker.substr(0, 3));
  EXPECT_EQ(wildcatFrame("\xFF\x02"), std::string("\x2A\x00\x02\xFF\x02\x01", 6));
}

// Hardware managed: the four payloads in one 132-byte block, the same
// payloads the software managed mode sends one by one.
TEST(ArgosMessages, BlockHoldsTheFourPayloadsInOrder) {
  const TxData record = recordOf(100);
  std::uint8_t a = 40, b = 40;
  const ArgosMessages singles = BuildArgosMessages(record, a, true);
  const ArgosMessages block = BuildArgosMessages(record, b, false);
  EXPECT_EQ(a, b);
  ASSERT_EQ(block.block.size(), kBlockFrame);
  EXPECT_EQ(block.block.substr(0, 3), std::string("\x2A\x00\x80", 3));
  std::string payloads;
  for (const std::string& s : singles.singles) payloads += s.substr(3, 32);
  EXPECT_EQ(block.block, wildcatFrame(payloads));
  for (const std::string& s : block.singles) EXPECT_TRUE(s.empty());
}

TEST(ArgosMessages, SequenceWrapsAt255) {
  std::uint8_t sequence = 254;
  const ArgosMessages m = BuildArgosMessages(recordOf(10), sequence, true);
  EXPECT_EQ(sequence, 2);
  const int expected[] = {254, 255, 0, 1};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(byteAt(m.singles[k], 5), expected[k]);
}

TEST(ArgosMessages, PositionLatitude) {
  struct Case {
    const char* position;
    std::optional<int> latitude;
  } cases[] = {
      {"45 00.000S", 45},  {"-60 30.0", -60},   {"+7", 7},           {"  90", 90},
      {"N45 00.000", 45},  {"s 12 30.5", 12},   {"S-3", std::nullopt}, {"N", std::nullopt},
      {"E45", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"99999999999", INT_MAX},
      {"0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(positionLatitude(c.position), c.latitude) << c.position;
}

// (2 cos L + 1) x 3 600 000 truncated, then the period factor truncated.
TEST(ArgosMessages, TransmitDuration) {
  struct Case {
    int latitude;
    double period;
    bool rapid;
    std::uint32_t ms;
  } cases[] = {
      {45, 0.5, false, 4345584}, {45, 1.0, false, 8691168}, {0, 1.0, false, 10800000},
      {60, 1.0, false, 7200000}, {-60, 1.0, false, 7200000}, {90, 1.0, false, 3600000},
      {-90, 0.1, false, 360000}, {0, 0.1, false, 1080000},   {45, 0.5, true, 210000},
      {0, 1.0, true, 210000},    {180, 1.0, false, 0},       {0, 2.0, false, 10800000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transmitDuration(c.latitude, c.period, c.rapid), c.ms) << c.latitude << " " << c.period << " " << c.rapid;
}

TEST(ArgosMessages, CommandTextsAndMessageInfo) {
  for (const auto command : {kWildcatStart, kWildcatStop, kWildcatIdentify}) EXPECT_EQ(command.size(), 36u);
  EXPECT_EQ(wildcatMessageInfo(1), "Transmitter action: WCmsg1_4x32");
  EXPECT_EQ(wildcatMessageInfo(4), "Transmitter action: WCmsg4_4x32");
}

}  // namespace
}  // namespace corvane
