// Names and contents of received message files, and the activity log's lines
// and rotation rule.
#include <gtest/gtest.h>

#include <string>

#include "corvane/core/sbdfiles.h"

namespace corvane {
namespace {

TEST(SbdFiles, MessageFileNameAndContent) {
  struct Case {
    int mtmsn;
    const char* name;
  } cases[] = {{3, "000003.sbd"}, {17, "000017.sbd"}, {0, "000000.sbd"}, {65535, "065535.sbd"}, {1234567, "1234567.sbd"}};
  for (const auto& c : cases) EXPECT_EQ(sbdFileName(c.mtmsn), c.name);
  EXPECT_EQ(sbdFileContent(std::string("ab\0c", 4)), std::string("ab\0c\0", 5));
  EXPECT_EQ(sbdFileContent(""), std::string(1, '\0'));
}

TEST(SbdFiles, LogLine) {
  struct Case {
    std::int64_t unixMs;
    std::string text, line;
  } cases[] = {
      {0, "SendSBD CSQ = start", "1/1/1970 00:00:00.000  019DB1DED53E8000  SendSBD CSQ = start\r\n"},
      {1797109455123, "SendSBD SBDI = end\n", "12/12/2026 21:04:15.123  01DD8A7C5831F630  SendSBD SBDI = end\n\r\n"},
      {1797109455123, std::string("cut\0here", 8), "12/12/2026 21:04:15.123  01DD8A7C5831F630  cut\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(sbdLogLine(c.unixMs, c.text), c.line);
}

TEST(SbdFiles, Rotation) {
  EXPECT_FALSE(logNeedsRotation(1000000));
  EXPECT_TRUE(logNeedsRotation(1000001));
  EXPECT_EQ(oldLogName(kLogFileName), "sbdl1.log");
  EXPECT_EQ(oldLogName("other.log"), "other.log");
}

}  // namespace
}  // namespace corvane
