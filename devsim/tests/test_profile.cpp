// The recorder's raw values must convert back, through the suite's own
// formulas (restated here from the suite's side), to the profile it sampled.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "recorder/profile.h"

using namespace devsim;

namespace {

// The suite's conversions of a raw value, as a DATA line shows them.
double suiteTemperature(double raw) {
  raw = std::clamp(raw, 3100.0, 18500.0);
  const double l = std::log(raw);
  return 1.0 / (0.001290123 + 0.00023322529 * l + 4.5791293e-7 * l * l + 7.1625593e-8 * l * l * l) - 273.15;
}
double suiteVelocity(double raw) {
  raw = std::clamp(raw, 204.0, 241.0);
  return std::floor(25.0 * raw * 6.656 / (1 - raw * 0.00003008)) / 25.0;
}

}  // namespace

TEST(Profile, RawValuesConvertBackToTheProfile) {
  struct Case {
    double temperature;
    double expected;  // what the suite reads back (limits applied)
  };
  const Case cases[] = {{24.5, 24.5}, {9.894, 9.894}, {2.3, 2.3}, {-1.0, -1.0}, {40.0, 36.269}, {-5.0, -2.429}};
  for (const auto& c : cases) {
    const double raw = thermistorResistance(c.temperature);
    // The recorder writes the resistance with one decimal.
    const double sent = std::round(raw * 10.0) / 10.0;
    EXPECT_NEAR(suiteTemperature(static_cast<float>(sent)), c.expected, 0.002) << c.temperature;
  }
  EXPECT_NEAR(thermistorResistance(9.894), 10000.0, 1.0);
  for (const double v : {1474.0748, 1500.0, 1540.3}) {
    const double sent = std::round(velocityRaw(v) * 1000.0) / 1000.0;
    EXPECT_NEAR(suiteVelocity(static_cast<float>(sent)), v, 0.041) << v;
  }
  EXPECT_NEAR(velocityRaw(1474.0748), 220.0, 1e-4);
  EXPECT_EQ(velocityRaw(1700.0), 241.0);
  EXPECT_EQ(velocityRaw(1300.0), 204.0);
}

TEST(Profile, SampleNumbersFollowTheRecordersSerialGroup) {
  struct Case {
    int serial, line, sample;
  };
  const Case cases[] = {{100, 1, 2}, {121, 3, 4}, {122, 1, -1}, {127, 3, 1}, {128, 1, 0},
                        {150, 2, 1}, {199, 5, 4}, {200, 2, 0},  {236, 3, 1}, {237, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(sampleNumber(c.serial, c.line), c.sample) << c.serial << " " << c.line;
}

TEST(Profile, StandardProfileHasMixedLayerThermoclineAndDeepWater) {
  const OceanProfile p = OceanProfile::standard();
  EXPECT_NEAR(p.temperature(0), p.temperature(40), 0.2);         // mixed layer
  EXPECT_GT(p.temperature(50) - p.temperature(200), 10.0);       // thermocline
  EXPECT_LT(p.temperature(1500), 4.0);                           // deep water
  EXPECT_GT(p.soundVelocity(0), p.soundVelocity(800));           // sound channel above
  EXPECT_GT(p.temperature(5000), 0.0);                           // held below the last point
}

TEST(Profile, FileProfiles) {
  QTemporaryDir dir;
  auto write = [&](const char* text) {
    QFile f(dir.filePath("p.txt"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return dir.filePath("p.txt");
  };
  OceanProfile p;
  QString error;
  ASSERT_TRUE(OceanProfile::load(write("# depth temperature [velocity]\n0 20\n100 10 1490.5\n"), &p, &error))
      << error.toStdString();
  EXPECT_DOUBLE_EQ(p.temperature(50), 15.0);
  EXPECT_DOUBLE_EQ(p.soundVelocity(100), 1490.5);
  EXPECT_NEAR(p.soundVelocity(0), seaSoundSpeed(20, 0), 1e-9);
  for (const char* bad : {"", "0 20\n0 19\n", "0 x\n", "0 1 2 3\n", "-5 10\n"}) {
    EXPECT_FALSE(OceanProfile::load(write(bad), &p, &error)) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
}
