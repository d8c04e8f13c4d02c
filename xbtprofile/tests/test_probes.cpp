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
    double b = 0;
    EXPECT_TRUE(NormaliseB(e.bTable, &b, &note)) << note.toStdString();
    EXPECT_NEAR(info->b, b, 1e-12);
    EXPECT_NEAR(info->b, -e.bTable / 1000, 1e-12);
    EXPECT_FALSE(note.isEmpty());
    // The equation is the probe's row of the table.
    EXPECT_EQ(InstrumentCode(QString::fromLatin1(e.probe), e.a, b), e.code);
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

// B as given: positive as it stands; negative the table's way (in 1e-3)
// only from -0.1 to -10; any other negative B refused, never a factor of
// 1000 guessed. (The options' whole table, with the codes recorded, is
// xbtdrop's test_probeoptions.)
TEST(XbtprofileProbes, BIsTheTablesFormOnlyWhereUnambiguous) {
  struct Case {
    double given;
    bool read;
    double b;
    const char* note;  // a word of the note or the reason; "" for none
  };
  for (const Case& c : {Case{0.00182, true, 0.00182, ""}, Case{0, true, 0, ""}, Case{-1.82, true, 0.00182, "1e-3"},
                        Case{-0.255, true, 0.000255, "1e-3"}, Case{-0.1, true, 0.0001, "1e-3"},
                        Case{-10, true, 0.01, "1e-3"}, Case{-0.0904, false, 0, "ambiguous"},
                        Case{-0.00182, false, 0, "give B positive"}, Case{-10.5, false, 0, "ambiguous"}}) {
    QString note;
    double b = -1;
    EXPECT_EQ(NormaliseB(c.given, &b, &note), c.read) << c.given;
    if (c.read) {
      EXPECT_NEAR(b, c.b, 1e-15) << c.given;
    }
    EXPECT_EQ(note.isEmpty(), *c.note == 0) << c.given << ": " << note.toStdString();
    EXPECT_TRUE(note.contains(QLatin1String(c.note))) << c.given << ": " << note.toStdString();
  }
}

// The older equation's odd codes are found, at the table's precision, for
// their own probes only; the defaults stay the revised equation.
TEST(XbtprofileProbes, InstrumentCodeOfAnEquation) {
  struct Case {
    const char* probe;
    double a, b;
    int code;
  };
  for (const Case& c : {Case{"DEEPBLUE", 6.472, 0.00216, 51}, Case{"deepblue", 6.691, 0.00225, 52},
                        Case{"T4", 6.472, 0.00216, 1}, Case{"T6", 6.472, 0.00216, 31}, Case{"T7", 6.472, 0.00216, 41},
                        Case{"T7", 6.4721, 0.0021604, 41}, Case{"T7", 6.473, 0.00216, 0}, Case{"T7", 6.472, 0.002162, 0},
                        Case{"T5", 6.472, 0.00216, 0}, Case{"T10", 6.301, 0.00216, 61}, Case{"T11", 1.779, 0.000255, 71},
                        Case{"T11", 1.779, 0.00026, 0}, Case{"XSV01", 6.472, 0.00216, 0}, Case{"T99", 6.691, 0.00225, 0}}) {
    EXPECT_EQ(InstrumentCode(QString::fromLatin1(c.probe), c.a, c.b), c.code) << c.probe << " " << c.a << " " << c.b;
  }
  EXPECT_EQ(FindProbe("DEEPBLUE")->wmoCode, 52);
}

// The coefficients as the Configure text carries them: the usual decimals,
// more only where the value needs them, read back as the same number.
TEST(XbtprofileProbes, CoefficientTextLosesNothing) {
  struct Case {
    double value;
    int minDecimals;
    bool single;
    const char* text;
  };
  for (const Case& c : {Case{0.00225, 5, false, "0.00225"}, Case{6.691, 3, false, "6.691"}, Case{0.0022, 5, false, "0.00220"},
                        Case{0.000255, 5, false, "0.000255"}, Case{1.7779, 3, false, "1.7779"},
                        Case{0.00012345678, 5, false, "0.00012345678"}, Case{0, 5, false, "0.00000"},
                        Case{static_cast<float>(0.0022), 5, true, "0.00220"},
                        Case{static_cast<float>(0.000255), 5, true, "0.000255"}}) {
    const QByteArray text = CoefficientText(c.value, c.minDecimals, c.single);
    EXPECT_EQ(text.toStdString(), c.text) << c.value;
    if (!c.single) {
      EXPECT_EQ(text.toDouble(), c.value) << c.value;
    }
  }
}

}  // namespace
