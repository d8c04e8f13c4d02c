// Load payloads read into TxData records: the header lines, the limits of
// the record, and data that keeps every byte.
#include <gtest/gtest.h>

#include <string>

#include "corvane/core/txdata.h"

namespace corvane {
namespace {

using namespace std::string_literals;

TEST(ParseTxData, PayloadTable) {
  const std::string label48(48, 'L'), label49(49, 'L');
  struct Case {
    const char* name;
    std::string payload;
    bool taken;
    std::string label = {}, position = {}, data = {};
  } cases[] = {
      {"17 bytes, however well formed", "2\r\nX\r\n" + std::string(11, 'd'), false},
      {"18 bytes", "2\r\nX\r\n" + std::string(12, 'd'), true, "X", "45 00.000S", std::string(12, 'd')},
      {"label of 48", "2\r\n" + label48 + "\r\nDATA", true, label48, "45 00.000S", "DATA"},
      {"label of 49", "2\r\n" + label49 + "\r\nDATA", false},
      {"position of 10", "3\r\nLbl\r\n45 12.345S\r\n0123456789", true, "Lbl", "45 12.345S", "0123456789"},
      {"position of 11", "3\r\nLbl\r\n45 12.3456S\r\n0123456789", false},
      {"latitude 90", "3\r\nLbl\r\n-90 00.0\r\nD", true, "Lbl", "-90 00.0", "D"},
      {"latitude beyond 90", "3\r\nLbl\r\n91 00.000N\r\nDATA", false},
      {"latitude beyond 90 after a hemisphere letter", "3\r\nLbl\r\nS 123\r\nDATA", false},
      {"no latitude: taken, the duration decides", "3\r\nLbl\r\nsomewhere\r\nD", true, "Lbl", "somewhere", "D"},
      {"line 4 skipped", "4\r\nLbl\r\n12 00.000N\r\nignored\r\nthe data", true, "Lbl", "12 00.000N", "the data"},
      {"data keeps CR LF and zeros", "2\r\nLbl\r\nab\r\n\0\0cd\r\n"s, true, "Lbl", "45 00.000S", "ab\r\n\0\0cd\r\n"s},
      {"blanks before the number", "  2\r\nLabel\r\n0123456789", true, "Label", "45 00.000S", "0123456789"},
      {"empty data", "2\r\nLabel-of-13ch\r\n", true, "Label-of-13ch", "45 00.000S", ""},
      {"no number", "X\r\nLabel\r\n0123456789", false},
      {"line feeds only", "2\nLabel\n012345678901234", false},
      {"no end of the label line", "2\r\nLabel without end...", false},
      {"no end of the position line", "3\r\nLabel\r\nno end of position", false},
      {"more header lines than line ends", "5\r\nLabel\r\nPos\r\n0123456789", false},
      {"a number too large for an int", "99999999999999999999\r\nLabel\r\n0123456789\r\n", false},
      // One header line: the data begins at the label line, which is still the label.
      {"N = 1", "1\r\nLabel\r\n0123456789", true, "Label", "45 00.000S", "Label\r\n0123456789"},
  };
  for (const auto& c : cases) {
    TxData record;
    record.status = 1;
    ASSERT_EQ(ParseTxData(c.payload, record), c.taken ? 0 : -1) << c.name;
    if (!c.taken) {
      EXPECT_EQ(record.status, 1) << c.name << ": a refused payload leaves the record alone";
      EXPECT_TRUE(record.label.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(record.status, 0) << c.name;
    EXPECT_EQ(record.label, c.label) << c.name;
    EXPECT_EQ(record.position, c.position) << c.name;
    EXPECT_EQ(record.data, c.data) << c.name;
  }
}

TEST(ParseTxData, DataLongerThanARecordIsRefusedNeverCut) {
  const std::string header = "2\r\nBig\r\n";
  TxData record;
  ASSERT_EQ(ParseTxData(header + std::string(TxData::kMaxData, 'x'), record), 0);
  EXPECT_EQ(record.data.size(), TxData::kMaxData);
  TxData refused;
  EXPECT_EQ(ParseTxData(header + std::string(TxData::kMaxData + 1, 'x'), refused), -1);
  EXPECT_TRUE(refused.data.empty());
}

TEST(ParseTxData, HeaderLinesAreLookedForInTheFirst8100BytesOnly) {
  TxData record;
  // The first line end just inside the window, the label's end beyond it.
  std::string payload = "2" + std::string(kHeaderWindow - 3, ' ') + "\r\nX\r\ndata";
  EXPECT_EQ(ParseTxData(payload, record), -1);
  // The data may hold line ends anywhere, inside the window and beyond it:
  // only the N header line ends are stepped over.
  const std::string data = std::string(4000, 'd') + "\r\n" + std::string(4000, 'e') + "\r\n";
  ASSERT_EQ(ParseTxData("2\r\nX\r\n" + data, record), 0);
  EXPECT_EQ(record.data, data);
}

}  // namespace
}  // namespace corvane
