// The device worker without its thread: splitting the bytes a drop brings
// into lines, and calls into an entry library that is missing or lacks the
// function.
#include <gtest/gtest.h>

#include "ostrel/worker.h"
#include "platform/dynlib.h"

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

// What counts as a sample: only a line without a letter. The recorder's
// replies and status lines are no samples; a garbled line still is one.
TEST(DropLines, OnlyLinesWithoutLettersAreSamples) {
  using Take = CXBTusbdac::Take;
  const struct {
    const char* line;
    Take take;
    const char* kept;
  } cases[] = {
      {"10000.0", Take::Data, "10000.0"},
      {"?  222.123", Take::Data, "222.123"},
      {"#$%&*+-/", Take::Data, "#$%&*+-/"},
      {"P5 STOPPED", Take::Stopped, "P5 STOPPED"},
      {"?END", Take::Stopped, "END"},
      {"P5 START", Take::Status, "P5 START"},
      {"P5 PASS", Take::Status, "P5 PASS"},
      {"ABORT", Take::Status, "ABORT"},
      {"Device present", Take::Status, "Device present"},
      {"Unrecognised command", Take::Status, "Unrecognised command"},
      {"?", Take::Status, ""},
      {"", Take::Status, ""},
  };
  for (const auto& c : cases) {
    std::string kept;
    EXPECT_EQ(CXBTusbdac::classifyDropLine(c.line, &kept), c.take) << c.line;
    EXPECT_EQ(kept, c.kept);
  }
}

// The time limit leaves room in proportion to the drop: lines that come a
// tenth slower than 10 a second still all arrive, however long the drop.
TEST(DropLines, TheTimeLimitGrowsWithTheDrop) {
  for (int samples : {10, 152, 1200, 8290, 9999}) {
    const std::uint64_t slowMs = static_cast<std::uint64_t>(samples) * 1000 / 9;
    EXPECT_GT(CXBTusbdac::timeLimitMs(samples), slowMs) << samples;
  }
  EXPECT_EQ(CXBTusbdac::timeLimitMs(8290), 829000u + 207250u + 10000u);
}

TEST(EntryLibrary, AMissingLibraryOrFunctionCostsOneReloadThenMinusOne) {
  CXBTusbdac worker(nullptr);
  EXPECT_EQ(worker.LoadDll("NoSuchEntry.dll"), 0);
  char buffer[16] = "untouched";
  int length = 9;
  EXPECT_EQ(worker.IsPelio(), -1);
  EXPECT_EQ(worker.OpenPelio(), -1);
  EXPECT_EQ(worker.ReadFromXBT(buffer, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(worker.WriteToXBT("D\r", &length), -1);

  // A library that loads but has no entry functions (the run-time linking
  // tests' library): the call unloads it completely and loads it afresh, so
  // the state it had is gone, then gives -1.
  ASSERT_EQ(worker.LoadDll("oxartestlib"), 1);
  plat::LibHandle lib = plat::findLoadedLibrary("oxartestlib");
  ASSERT_NE(lib, nullptr);
  auto bump = reinterpret_cast<int (*)()>(plat::getProcAddress(lib, "oxar_bump"));
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump(), 8);
  EXPECT_EQ(worker.IsPelio(), -1);
  lib = plat::findLoadedLibrary("oxartestlib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(*static_cast<int*>(plat::getProcAddress(lib, "oxar_value")), 7) << "loaded afresh";
}

}  // namespace
}  // namespace ostrel
