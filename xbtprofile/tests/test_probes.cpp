// The probe table against WMO code table 1770 as the table itself writes
// it (z = a t + b t^2, b negative and in units of 1e-3; the revised
// equation's even codes for the T-4, T-6, T-7 and Deep Blue), and against
// the makers' rated depths; the names the recorder library knows.
#include <gtest/gtest.h>

#include "xbtprofile/probes.h"

namespace {

using namespace xbtprofile;

struct WmoEntry {
  const char* probe;
  int code;         // code table 1770; 0: no entry
  double a;         // m/s
  double bTable;    // as the table writes it: 1e-3 m/s^2, negative
  double ratedM;    // the maker's rated depth; 0: no probe that falls
  bool soundVelocity;
};

// Written from the code table (Sippican probes, the revised equation where
// there are two), not from the library's own table.
const WmoEntry kWmo[] = {
    {"XSV01", 0, 0, 0, 850, true},          {"XSV02", 0, 0, 0, 2000, true},
    {"XSV03", 0, 0, 0, 850, true},          {"TB", 0, 0, 0, 0, false},
    {"T4", 2, 6.691, -2.25, 460, false},    {"T5", 11, 6.828, -1.82, 1830, false},
    {"FASTDEEP", 21, 6.346, -1.82, 1000, false}, {"T6", 32, 6.691, -2.25, 460, false},
    {"T7", 42, 6.691, -2.25, 760, false},   {"DEEPBLUE", 52, 6.691, -2.25, 760, false},
    {"T10", 61, 6.301, -2.16, 200, false},  {"T11", 71, 1.779, -0.255, 460, false},
    {"INTCAL", 0, 0, 0, 0, false},
};

TEST(XbtprofileProbes, EveryProbeAgainstCodeTable1770) {
  ASSERT_EQ(Probes().size(), std::size(kWmo));
  for (const WmoEntry& e : kWmo) {
    SCOPED_TRACE(e.probe);
    const auto info = FindProbe(QString::fromLatin1(e.probe).toLower());
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->name, e.probe);
    EXPECT_EQ(info->wmoCode, e.code);
    EXPECT_EQ(info->soundVelocity, e.soundVelocity);
    EXPECT_DOUBLE_EQ(info->maxDepth, e.ratedM);
    // The recorder library limits the maximum depth to 4000 m.
    EXPECT_LE(info->maxDepth, 4000);
    if (e.code == 0) {
      EXPECT_FALSE(info->HasEquation());
      EXPECT_EQ(info->a, 0);
      EXPECT_EQ(info->b, 0);
      continue;
    }
    ASSERT_TRUE(info->HasEquation());
    EXPECT_DOUBLE_EQ(info->a, e.a);
    // The table's b, read the table's way, is the library's b.
    QString note;
    EXPECT_NEAR(info->b, NormaliseB(e.bTable, &note), 1e-12);
    EXPECT_NEAR(info->b, -e.bTable / 1000, 1e-12);
    EXPECT_FALSE(note.isEmpty());
    // The revised equation's codes are the even ones of their pair.
    if (e.a == 6.691) {
      EXPECT_EQ(info->wmoCode % 2, 0);
    }
  }
}

TEST(XbtprofileProbes, TheLibrarysThirteenNamesInItsOrder) {
  EXPECT_EQ(ProbeNames(), QStringList({"XSV01", "XSV02", "XSV03", "TB", "T4", "T5", "FASTDEEP", "T6", "T7",
                                       "DEEPBLUE", "T10", "T11", "INTCAL"}));
  EXPECT_TRUE(IsSoundVelocityProbe("xsv02"));
  EXPECT_FALSE(IsSoundVelocityProbe("T5"));
  EXPECT_FALSE(IsSoundVelocityProbe("T99"));
  EXPECT_FALSE(FindProbe("T99"));
  EXPECT_STREQ(FindProbe("TB")->shownName, "TESTBOX");
}

TEST(XbtprofileProbes, BIsReadEitherWay) {
  struct Case {
    double given, b;
    bool noted;
  };
  for (const Case& c : {Case{0.00182, 0.00182, false}, Case{-0.00182, 0.00182, true}, Case{-1.82, 0.00182, true},
                        Case{0, 0, false}}) {
    QString note;
    EXPECT_NEAR(NormaliseB(c.given, &note), c.b, 1e-12) << c.given;
    EXPECT_EQ(!note.isEmpty(), c.noted) << c.given;
  }
}

}  // namespace
