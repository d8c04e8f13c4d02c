// The bytes colpex sends for a typed line and for "Send File", by tables.
#include <gtest/gtest.h>

#include "colpex/typedline.h"

namespace {

using colpex::typedLineFrame;

struct LineCase {
  const char* name;
  std::string line;
  bool normal;
  int countBefore;
  std::string frame;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(ColpexTypedLine, FramesByTheModesRules) {
  const std::vector<LineCase> cases = {
      {"empty line: four blanks and one", "", true, 0, std::string("    0001\r\n ")},
      {"three characters get five blanks", "abc", true, 0, "abc 0004\r\n    "},
      {"exactly four get one blank", "CONT", true, 0, "CONT0001\r\n "},
      {"five are kept", "RQSTx", true, 0, "RQST0001\r\nx"},
      {"a query", "RQST status", true, 0, "RQST0007\r\n status"},
      {"escapes become CR LF", "CONT Load\\r\\n2\\r\\nX\\r\\ndata", true, 0,
       "CONT0017\r\n Load\r\n2\r\nX\r\ndata"},
      {"an escape at the start stops the replacing", "\\r\\nCONT\\r\\n", true, 0, "\\r\\n0008\r\nCONT\\r\\n"},
      {"an escape as the last characters", "CONT a\\r\\n", true, 0, "CONT0004\r\n a\r\n"},
      {"a lone backslash r stays", "CONT \\r x", true, 0, "CONT0005\r\n \\r x"},
      {"test mode numbers the line", "hello", false, 0, "hell0021\r\no: message number <1>"},
      {"test mode: short lines become INFO1", "abcd", false, 6, "INFO0021\r\n1: message number <7>"},
      {"test mode keeps escapes", "CONT a\\r\\nb", false, 9, "CONT0028\r\n a\\r\\nb: message number <10>"},
      {"body of 9998 bytes is framed", "CONT" + repeat('x', 9998), true, 0, "CONT9998\r\n" + repeat('x', 9998)},
      {"body of 9999 bytes is refused", "CONT" + repeat('x', 9999), true, 0, "INFO0005\r\nError"},
  };
  for (const LineCase& c : cases) {
    int count = c.countBefore;
    EXPECT_EQ(typedLineFrame(c.line, c.normal, &count), c.frame) << c.name;
    EXPECT_EQ(count, c.countBefore + 1) << c.name;
  }
}

TEST(ColpexTypedLine, SendFileIsALoadOfOneRecordLabelledMessage) {
  int count = 0;
  EXPECT_EQ(typedLineFrame(colpex::loadLine("abc\r\ndef"), true, &count),
            "CONT0027\r\n Load\r\n2\r\nmessage\r\nabc\r\ndef");
  // The text ends at its first zero byte.
  EXPECT_EQ(colpex::loadLine(std::string_view("ab\0cd", 5)), "CONT Load\\r\\n2\\r\\nmessage\\r\\nab");
  // Test mode leaves the escapes: corvane finds no payload.
  EXPECT_EQ(typedLineFrame(colpex::loadLine("x"), false, &count),
            "CONT0046\r\n Load\\r\\n2\\r\\nmessage\\r\\nx: message number <2>");
}

TEST(ColpexTypedLine, SbdMessagesInTheWarning) {
  struct Case {
    int bytes;
    bool warn;
    int messages;
  };
  for (const Case& c : {Case{0, false, 1}, Case{335, false, 2}, Case{336, true, 2}, Case{669, true, 2},
                        Case{670, true, 3}, Case{6000, true, 18}}) {
    EXPECT_EQ(colpex::needsSbdWarning(c.bytes), c.warn) << c.bytes;
    if (c.warn) {
      EXPECT_EQ(colpex::sbdMessagesFor(c.bytes), c.messages) << c.bytes;
    }
  }
}

}  // namespace
