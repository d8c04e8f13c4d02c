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
