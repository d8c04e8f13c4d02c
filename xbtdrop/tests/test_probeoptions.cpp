// The options' use of the probe table: a probe's standard equation taken
// unless --coefficients gives one, B read either way with a note, and a
// probe without an equation needing coefficients.
#include <gtest/gtest.h>

#include "xbtdrop/options.h"
#include "xbtprofile/probes.h"

namespace {

using namespace xbtdrop;
using xbtprofile::FindProbe;

struct ProbeCase {
  const char* probe;
  int code;  // 0: no code, no equation
  double a, b;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.probe; }

class ProbeDefaults : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeDefaults, FromTheWmoTable) {
  const ProbeCase& c = GetParam();
  Options o;
  bool help = false;
  QString error;
  ASSERT_TRUE(Parse({"--probe", QString::fromLatin1(c.probe).toLower(), "--depth", "100"}, &o, &help, &error))
      << error.toStdString();
  const bool applied = ApplyProbeDefaults(&o, &error);
  const auto info = FindProbe(QString::fromLatin1(c.probe));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->wmoCode, c.code);
  if (c.code == 0) {
    EXPECT_FALSE(applied);
    EXPECT_TRUE(error.contains(QLatin1String("give --coefficients"))) << error.toStdString();
    return;
  }
  ASSERT_TRUE(applied) << error.toStdString();
  EXPECT_DOUBLE_EQ(o.a, c.a);
  EXPECT_DOUBLE_EQ(o.b, c.b);
  EXPECT_EQ(RecordedInstrumentCode(o), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ProbeDefaults,
    ::testing::Values(ProbeCase{"T4", 2, 6.691, 0.00225}, ProbeCase{"T5", 11, 6.828, 0.00182},
                      ProbeCase{"FASTDEEP", 21, 6.346, 0.00182}, ProbeCase{"T6", 32, 6.691, 0.00225},
                      ProbeCase{"T7", 42, 6.691, 0.00225}, ProbeCase{"DEEPBLUE", 52, 6.691, 0.00225},
                      ProbeCase{"T10", 61, 6.301, 0.00216}, ProbeCase{"T11", 71, 1.779, 0.000255},
                      ProbeCase{"XSV01", 0, 0, 0}, ProbeCase{"XSV02", 0, 0, 0}, ProbeCase{"XSV03", 0, 0, 0},
                      ProbeCase{"TB", 0, 0, 0}, ProbeCase{"INTCAL", 0, 0, 0}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.probe); });

// --coefficients as given, with the probe: the A and B taken and the
// instrument code recorded, or the refusal and its reason. A negative B is
// the WMO table's form (in 1e-3) only from -0.1 to -10; coefficients that
// are a row of code table 1770 for the probe record its code.
struct CoefficientCase {
  const char* probe;
  const char* given;
  double a, b;
  int code;            // recorded; -1: refused
  const char* reason;  // a word of the note (accepted) or the error (refused); "" for none
};

TEST(Probes, CoefficientsGivenTakenOrRefused) {
  const CoefficientCase cases[] = {
      // Positive B as it stands.
      {"T5", "6.828,0.00182", 6.828, 0.00182, 11, ""},
      {"T5", "6.691,0.00225", 6.691, 0.00225, 0, ""},
      {"XSV01", "6.472,0.00216", 6.472, 0.00216, 0, ""},
      {"TB", "1.52,0", 1.52, 0, 0, ""},
      // The table's own form, unambiguous.
      {"T5", "6.828,-1.82", 6.828, 0.00182, 11, "as the WMO table writes it"},
      {"T11", "1.779,-0.255", 1.779, 0.000255, 71, "as the WMO table writes it"},
      // The older equation of the T-4, T-6, T-7 and Deep Blue: its odd code.
      {"DEEPBLUE", "6.472,0.00216", 6.472, 0.00216, 51, ""},
      {"DEEPBLUE", "6.472,-2.16", 6.472, 0.00216, 51, "as the WMO table writes it"},
      {"T4", "6.472,0.00216", 6.472, 0.00216, 1, ""},
      {"T6", "6.472,0.00216", 6.472, 0.00216, 31, ""},
      {"T7", "6.472,0.00216", 6.472, 0.00216, 41, ""},
      {"DEEPBLUE", "6.691,0.00225", 6.691, 0.00225, 52, ""},
      // Near a row but not at the table's precision: no code.
      {"DEEPBLUE", "6.48,0.00216", 6.48, 0.00216, 0, ""},
      // Ambiguous negative B: refused, never a factor of 1000 guessed.
      {"T5", "5.861,-0.0904", 0, 0, -1, "ambiguous"},
      {"T5", "6.828,-0.00182", 0, 0, -1, "give B positive"},
      {"T5", "6.828,-12", 0, 0, -1, "ambiguous"},
      {"T5", "6.828,1.5", 0, 0, -1, "B from 0 to below 1"},
  };
  for (const CoefficientCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.probe << " " << c.given);
    Options o;
    bool help = false;
    QString error;
    const bool parsed = Parse({"--probe", c.probe, "--coefficients", c.given, "--depth", "100"}, &o, &help, &error);
    if (c.code < 0) {
      EXPECT_FALSE(parsed);
      EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
      continue;
    }
    ASSERT_TRUE(parsed) << error.toStdString();
    ASSERT_TRUE(ApplyProbeDefaults(&o, &error)) << error.toStdString();
    EXPECT_TRUE(o.coefficientsGiven);
    EXPECT_DOUBLE_EQ(o.a, c.a);
    EXPECT_NEAR(o.b, c.b, 1e-15);
    EXPECT_EQ(RecordedInstrumentCode(o), c.code);
    EXPECT_EQ(o.coefficientsNote.isEmpty(), *c.reason == 0) << o.coefficientsNote.toStdString();
    EXPECT_TRUE(o.coefficientsNote.contains(QLatin1String(c.reason))) << o.coefficientsNote.toStdString();
  }
}

TEST(Probes, CoefficientsOverrideAProbeWithoutAnEquation) {
  Options o;
  bool help = false;
  QString error;
  ASSERT_TRUE(Parse({"--probe", "XSV01", "--coefficients", "6.472,0.00216"}, &o, &help, &error));
  ASSERT_TRUE(ApplyProbeDefaults(&o, &error)) << error.toStdString();
  EXPECT_DOUBLE_EQ(o.a, 6.472);
  EXPECT_DOUBLE_EQ(o.b, 0.00216);
}

}  // namespace
