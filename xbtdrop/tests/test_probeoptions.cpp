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

struct SignCase {
  const char* given;
  double b;
  bool noted;
};

TEST(Probes, BIsReadEitherWayWithANote) {
  for (const SignCase& c : {SignCase{"6.828,0.00182", 0.00182, false}, SignCase{"6.828,-0.00182", 0.00182, true},
                            SignCase{"6.828,-1.82", 0.00182, true}, SignCase{"1.52,0", 0, false}}) {
    Options o;
    bool help = false;
    QString error;
    ASSERT_TRUE(Parse({"--probe", "T5", "--coefficients", c.given, "--depth", "100"}, &o, &help, &error))
        << c.given << ": " << error.toStdString();
    ASSERT_TRUE(ApplyProbeDefaults(&o, &error)) << c.given;
    EXPECT_TRUE(o.coefficientsGiven);
    EXPECT_NEAR(o.b, c.b, 1e-12) << c.given;
    EXPECT_EQ(!o.coefficientsNote.isEmpty(), c.noted) << c.given << ": " << o.coefficientsNote.toStdString();
    if (c.noted) {
      EXPECT_TRUE(o.coefficientsNote.contains(QLatin1String("as the WMO table writes it")));
    }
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
