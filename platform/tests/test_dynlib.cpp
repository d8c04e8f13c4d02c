#include <gtest/gtest.h>

#include "platform/dynlib.h"

namespace {

TEST(RunTimeLinking, MapsTheSuitesLibraryNames) {
  EXPECT_EQ(plat::libraryFileName("Mesorb.dll"), "libmesorb.so");
  EXPECT_EQ(plat::libraryFileName("Mesorb"), "libmesorb.so");
  EXPECT_EQ(plat::libraryFileName("ostrel.dll"), "libostrel.so");
  EXPECT_EQ(plat::libraryFileName("Grellin.DLL"), "libgrellin.so");
  EXPECT_EQ(plat::libraryFileName("Grellan.dll"), "libgrellan.so");
}

using Counter = int (*)();

TEST(RunTimeLinking, LoadsByNameCountsReferencesAndUnloadsCompletely) {
  // The test library sits in ../lib beside this program, as installed libraries do.
  EXPECT_EQ(plat::findLoadedLibrary("OxarTestLib.dll"), nullptr);
  plat::LibHandle first = plat::loadLibrary("OxarTestLib.dll");
  ASSERT_NE(first, nullptr) << plat::lastLibraryError();
  plat::LibHandle second = plat::loadLibrary("OxarTestLib");
  EXPECT_EQ(first, second);
  EXPECT_EQ(plat::findLoadedLibrary("OxarTestLib.dll"), first);

  auto bump = reinterpret_cast<Counter>(plat::getProcAddress(first, "oxar_bump"));
  auto* value = static_cast<int*>(plat::getProcAddress(first, "oxar_value"));
  ASSERT_TRUE(bump && value);
  EXPECT_EQ(bump(), 8);
  EXPECT_EQ(*value, 8);  // a data export read through the look-up
  EXPECT_EQ(plat::getProcAddress(first, "no_such_function"), nullptr);
  EXPECT_NE(plat::lastLibraryError().find("no_such_function"), std::string::npos);

  // One reference given back: still loaded, state kept.
  ASSERT_TRUE(plat::freeLibrary(second));
  ASSERT_EQ(plat::findLoadedLibrary("OxarTestLib.dll"), first);
  EXPECT_EQ(*static_cast<int*>(plat::getProcAddress(first, "oxar_value")), 8);

  // Take two more, then unload completely: a fresh load starts from scratch.
  plat::loadLibrary("OxarTestLib.dll");
  plat::loadLibrary("OxarTestLib.dll");
  plat::unloadLibraryCompletely(first);
  EXPECT_EQ(plat::findLoadedLibrary("OxarTestLib.dll"), nullptr);
  plat::LibHandle again = plat::loadLibrary("OxarTestLib.dll");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*static_cast<int*>(plat::getProcAddress(again, "oxar_value")), 7);
  plat::unloadLibraryCompletely(again);
}

TEST(RunTimeLinking, MissingLibraryFailsWithAReason) {
  EXPECT_EQ(plat::loadLibrary("NoSuchLibrary.dll"), nullptr);
  EXPECT_NE(plat::lastLibraryError().find("libnosuchlibrary.so"), std::string::npos);
  EXPECT_EQ(plat::loadLibrary(""), nullptr);
  EXPECT_FALSE(plat::freeLibrary(nullptr));
  EXPECT_EQ(plat::getProcAddress(nullptr, "x"), nullptr);
}

}  // namespace
