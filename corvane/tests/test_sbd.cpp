// Records cut into SBD messages, and the framing of a binary write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/core/sbd.h"

namespace corvane {
namespace {

TxData recordOf(std::size_t length) {
  TxData r;
  for (std::size_t i = 0; i < length; ++i) r.data.push_back(static_cast<char>(i * 7 + 3));
  return r;
}

TEST(SplitSbd, MessageSizes) {
  struct Case {
    std::size_t length;
    bool ascii;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {700, false, {340, 340, 35}},
      {335, false, {340}},
      {336, false, {340, 6}},
      {1, false, {6}},
      {0, false, {5}},  // the header alone
      {TxData::kMaxData, false, std::vector<std::size_t>(24, 340)},
      {340, true, {340}},
      {341, true, {340, 1}},
      {700, true, {340, 340, 20}},
      {0, true, {}},  // the modem takes no empty message
  };
  cases[5].sizes.push_back(5 + TxData::kMaxData - 24 * 335);
  for (const auto& c : cases) {
    std::uint16_t sequence = 10;
    const auto messages = SplitSbd(recordOf(c.length), sequence, c.ascii);
    std::vector<std::size_t> sizes;
    for (const auto& m : messages) sizes.push_back(m.bytes.size());
    EXPECT_EQ(sizes, c.sizes) << c.length << (c.ascii ? " ascii" : " binary");
    EXPECT_EQ(sequence, 11);
  }
}

TEST(SplitSbd, BinaryHeadersAndDataInOrder) {
  const TxData record = recordOf(700);
  std::uint16_t sequence = 0x1233;
  const auto messages = SplitSbd(record, sequence, false);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(sequence, 0x1234);
  std::string joined;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const std::string& b = messages[k].bytes;
    EXPECT_EQ(b.substr(0, 5), std::string({'\x34', '\x12', static_cast<char>(k + 1), '\x03', '\0'}));
    joined += b.substr(5);
  }
  EXPECT_EQ(joined, record.data);
}

TEST(SplitSbd, AsciiMessagesAreTheDataAlone) {
  const TxData record = recordOf(700);
  std::uint16_t sequence = 5;
  const auto messages = SplitSbd(record, sequence, true);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].bytes + messages[1].bytes + messages[2].bytes, record.data);
}

TEST(SplitSbd, SequenceWrapsAt16Bits) {
  std::uint16_t sequence = 0xFFFF;
  const auto messages = SplitSbd(recordOf(10), sequence, false);
  EXPECT_EQ(sequence, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].bytes.substr(0, 4), std::string({'\0', '\0', '\x01', '\x01'}));
}

TEST(SbdFraming, ChecksumAndWrite) {
  EXPECT_EQ(sbdChecksum(std::string("\x01\x02\xFF", 3)), 0x0102);
  EXPECT_EQ(sbdwbFrame(std::string("\x01\x02\xFF", 3)), std::string("\x01\x02\xFF\x01\x02", 5));
  // The sum keeps its low 16 bits: 300 bytes of 0xFF sum to 76500.
  EXPECT_EQ(sbdChecksum(std::string(300, '\xFF')), 76500 & 0xFFFF);
  EXPECT_EQ(sbdwbFrame(""), std::string(2, '\0'));
  EXPECT_EQ(sbdwbCommand(340), "AT+SBDWB=340\r");
}

}  // namespace
}  // namespace corvane
