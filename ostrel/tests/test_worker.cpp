// Splitting the bytes a drop brings into lines.
#include <gtest/gtest.h>

#include "ostrel/worker.h"

namespace ostrel {
namespace {

TEST(DropLines, SplitAtLineFeedsKeepingAnUnfinishedTail) {
  std::string buffer = "P5 START\r\n10000\r\n\r\nno cr\n" + std::string(2000, 'x') + "\r\n12";
  std::deque<std::string> lines;
  CXBTusbdac::splitLines(buffer, lines);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "P5 START");
  EXPECT_EQ(lines[1], "10000");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "no cr");
  EXPECT_EQ(lines[4], std::string(1022, 'x'));
  EXPECT_EQ(buffer, "12");
}

}  // namespace
}  // namespace ostrel
