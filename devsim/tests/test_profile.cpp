// The recorder's raw values must convert back, through the suite's own
// formulas (restated here from the suite's side), to the profile it sampled.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <vector>

#include "core/knobs.h"
#include "recorder/faults.h"
#include "recorder/profile.h"
#include "recorder/samples.h"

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

namespace {

constexpr int kPelio = 6;    // DeepBlue: a thermistor
constexpr int kXsv = 11;     // a sound-velocity probe
constexpr int kLines = 2000;  // 200 s, down to 1248 m

// A drop of a recorder with serial 150 and the default fall rate, its fault
// knobs set as control commands.
std::vector<DataLine> sampledDrop(int probe, const QStringList& knobs) {
  FaultSettings faults;
  CommandTable table;
  addFaultKnobs(&table, &faults);
  for (const QString& k : knobs) {
    QStringList out;
    const QString error = table.run(k, &out);
    EXPECT_TRUE(error.isEmpty()) << k.toStdString() << ": " << error.toStdString();
  }
  static const OceanProfile profile = OceanProfile::standard();
  DropSampler sampler(&profile, probe, 150, 6.691, 0.00225, faults);
  std::vector<DataLine> lines;
  for (int k = 0; k < kLines; ++k) lines.push_back(sampler.next());
  return lines;
}

double readBack(int probe, const DataLine& d) {
  return probe == kXsv ? suiteVelocity(d.raw.toFloat()) : suiteTemperature(d.raw.toFloat());
}

}  // namespace

// Each fault knob: the lines above its depth are the fault-free drop's, byte
// for byte; from the first line at or below it the raw values carry the
// fault's signature, as the suite converts them back.
TEST(Profile, FaultKnobsShapeTheRawLinesFromTheirDepth) {
  using Lines = std::vector<DataLine>;
  // got, the fault-free drop, the index of the first line at or below the depth.
  using Check = std::function<void(const Lines& got, const Lines& plain, std::size_t first)>;
  struct Case {
    int probe;
    QStringList knobs;
    double depth;        // where the fault begins
    const char* onset;   // the onset reported at the first line
    Check check;
  };
  const double tol = 0.005;  // two raw texts rounded to 0.1 ohm
  const Case cases[] = {
      // A broken wire: ten erratic readings spread over the range, then the
      // range's low limit (the warm end; the suite takes it as not measured).
      {kPelio, {"wire-break 100"}, 100, "wire-break",
       [](const Lines& got, const Lines&, std::size_t first) {
         double lo = 99, hi = -99;
         for (std::size_t i = first; i < first + FaultModel::kBreakNoiseSamples; ++i) {
           lo = std::min(lo, readBack(kPelio, got[i]));
           hi = std::max(hi, readBack(kPelio, got[i]));
           EXPECT_EQ(got[i].faults, QStringList{"wire-break"});
         }
         EXPECT_GT(hi - lo, 10.0) << "wildly noisy";
         for (std::size_t i = first + FaultModel::kBreakNoiseSamples; i < got.size(); ++i)
           ASSERT_EQ(got[i].raw, "3100.0") << i;
       }},
      {kXsv, {"wire-break 100"}, 100, "wire-break",
       [](const Lines& got, const Lines&, std::size_t first) {
         for (std::size_t i = first + FaultModel::kBreakNoiseSamples; i < got.size(); ++i)
           ASSERT_EQ(got[i].raw, "204.000") << i;
       }},
      // In the sediment: the value at the bottom plus the step, held, with
      // noise of 0.02 deg C, while the ocean below cools by degrees.
      {kPelio, {"bottom-hit 300"}, 300, "bottom-hit",
       [tol](const Lines& got, const Lines& plain, std::size_t first) {
         const double held = plain[first].value + 0.5;
         double sum = 0;
         for (std::size_t i = first; i < got.size(); ++i) {
           EXPECT_NEAR(readBack(kPelio, got[i]), held, 0.1 + tol) << i;
           sum += readBack(kPelio, got[i]);
         }
         EXPECT_NEAR(sum / static_cast<double>(got.size() - first), held, 0.01);
         EXPECT_GT(held - plain.back().value, 5.0);
         EXPECT_NE(got[first + 1].raw, got[first + 2].raw) << "noisy";
       }},
      {kPelio, {"bottom-hit 300,-1,0"}, 300, "bottom-hit",
       [tol](const Lines& got, const Lines& plain, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i)
           EXPECT_NEAR(readBack(kPelio, got[i]), plain[first].value - 1, tol) << i;
       }},
      // Two single-sample spikes of +3 deg C, nothing else changed.
      {kPelio, {"spikes 3@50,150.5"}, 50, "spike size=3",
       [tol](const Lines& got, const Lines& plain, std::size_t) {
         std::vector<double> at;
         for (std::size_t i = 0; i < got.size(); ++i) {
           if (got[i].raw == plain[i].raw) continue;
           at.push_back(got[i].depth);
           EXPECT_NEAR(readBack(kPelio, got[i]) - readBack(kPelio, plain[i]), 3.0, tol);
           EXPECT_TRUE(got[i - 1].depth < 50 || (got[i - 1].depth < 150.5 && got[i].depth >= 150.5)) << i;
         }
         EXPECT_EQ(at.size(), 2u);
       }},
      {kXsv, {"spikes -4@0"}, 0, "spike size=-4",
       [](const Lines& got, const Lines& plain, std::size_t) {
         EXPECT_NEAR(readBack(kXsv, got[0]) - readBack(kXsv, plain[0]), -4.0, 0.1);
         for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i].raw, plain[i].raw) << i;
       }},
      // Random spikes of +-2 deg C, about 5 per 100 m over 1248 m.
      {kPelio, {"spike-rate 2,5"}, 0, nullptr,
       [tol](const Lines& got, const Lines& plain, std::size_t) {
         int up = 0, down = 0;
         for (std::size_t i = 0; i < got.size(); ++i) {
           if (got[i].raw == plain[i].raw) continue;
           const double d = readBack(kPelio, got[i]) - readBack(kPelio, plain[i]);
           EXPECT_NEAR(std::fabs(d), 2.0, tol) << i;
           (d > 0 ? up : down)++;
         }
         EXPECT_GT(up + down, 30);
         EXPECT_LT(up + down, 100);
         EXPECT_GT(up, 5);
         EXPECT_GT(down, 5);
       }},
      // A leak: warm by 0.5 deg C per 100 m below 100 m.
      {kPelio, {"leak 100,0.5"}, 100, "leak",
       [tol](const Lines& got, const Lines&, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i)
           EXPECT_NEAR(readBack(kPelio, got[i]) - got[i].value, 0.5 * (got[i].depth - 100) / 100, tol) << i;
         EXPECT_GT(readBack(kPelio, got.back()) - got.back().value, 5.0);
       }},
      // Insulation pierced: a step of 0.8 deg C that stays.
      {kPelio, {"insulation 150,0.8"}, 150, "insulation",
       [tol](const Lines& got, const Lines&, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i)
           EXPECT_NEAR(readBack(kPelio, got[i]) - got[i].value, 0.8, tol) << i;
       }},
      // A sound-velocity probe's count knows no leak.
      {kXsv, {"leak 100,0.5", "insulation 150,0.8"}, 100, nullptr,
       [](const Lines& got, const Lines& plain, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i) ASSERT_EQ(got[i].raw, plain[i].raw) << i;
       }},
      // A stuck recorder: the reading at 120 m, or the raw value given, ever after.
      {kPelio, {"stuck 120"}, 120, "stuck",
       [](const Lines& got, const Lines& plain, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i) ASSERT_EQ(got[i].raw, plain[first].raw) << i;
       }},
      {kPelio, {"stuck 120,9999.9", "wire-break 200"}, 120, "stuck",
       [](const Lines& got, const Lines&, std::size_t first) {
         for (std::size_t i = first; i < got.size(); ++i) ASSERT_EQ(got[i].raw, "9999.9") << i;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knobs.join(" / ").toStdString());
    const std::vector<DataLine> plain = sampledDrop(c.probe, {});
    const std::vector<DataLine> got = sampledDrop(c.probe, c.knobs);
    ASSERT_EQ(got.size(), plain.size());
    std::size_t first = 0;
    while (first < got.size() && got[first].depth < c.depth) ++first;
    ASSERT_LT(first, got.size());
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(got[i].raw, plain[i].raw) << i;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].depth, plain[i].depth);
      ASSERT_EQ(got[i].value, plain[i].value) << "the ocean's value stays the truth";
    }
    if (c.onset) {
      EXPECT_TRUE(got[first].onsets.contains(c.onset)) << got[first].onsets.join(',').toStdString();
    }
    c.check(got, plain, first);
    // The same knobs and seed give the same drop.
    const std::vector<DataLine> again = sampledDrop(c.probe, c.knobs);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(again[i].raw, got[i].raw) << i;
  }
  // Another seed, other random spikes.
  const std::vector<DataLine> seed1 = sampledDrop(kPelio, {"spike-rate 2,5"});
  const std::vector<DataLine> seed2 = sampledDrop(kPelio, {"spike-rate 2,5", "fault-seed 2"});
  int differ = 0;
  for (std::size_t i = 0; i < seed1.size(); ++i) differ += seed1[i].raw != seed2[i].raw;
  EXPECT_GT(differ, 30);
}

TEST(Profile, FaultKnobValues) {
  FaultSettings faults;
  CommandTable table;
  addFaultKnobs(&table, &faults);
  auto run = [&](const QString& line) {
    QStringList out;
    const QString error = table.run(line, &out);
    return error.isEmpty() ? out.join('\n') : "error: " + error;
  };
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"wire-break", "wire-break off"},
      {"wire-break 350.5", "wire-break 350.5"},
      {"wire-break off", "wire-break off"},
      {"wire-break -5", "error: wire-break takes a depth in metres (0 to 20000) or off"},
      {"bottom-hit 300", "bottom-hit 300,0.5,0.02"},
      {"bottom-hit 300,2", "bottom-hit 300,2,0.02"},
      {"bottom-hit 300,1,-1", "error: bottom-hit takes DEPTH[,STEP[,NOISE]] (depth 0 to 20000 m, noise 0 to 10) or off"},
      {"spikes 3@50,150.5", "spikes 3@50,150.5"},
      {"spikes 3", "error: spikes takes SIZE@DEPTH[,DEPTH...] (size not 0, depths 0 to 20000 m) or off"},
      {"spikes 0@10", "error: spikes takes SIZE@DEPTH[,DEPTH...] (size not 0, depths 0 to 20000 m) or off"},
      {"spikes", "spikes 3@50,150.5"},  // a refused value leaves the knob as it was
      {"spike-rate 2,5", "spike-rate 2,5"},
      {"spike-rate 2,0", "error: spike-rate takes SIZE,N (size above 0, N above 0 up to 100) or off"},
      {"leak 100,0.5", "leak 100,0.5"},
      {"leak 100,-0.5", "error: leak takes DEPTH,RATE (depth 0 to 20000 m, rate above 0 up to 100) or off"},
      {"insulation 150", "error: insulation takes DEPTH,STEP (depth 0 to 20000 m, step above 0 up to 100) or off"},
      {"stuck 120", "stuck 120"},
      {"stuck 120,9999.9", "stuck 120,9999.9"},
      {"stuck 120,0", "error: stuck takes DEPTH[,RAW] (depth 0 to 20000 m, raw above 0 up to 1000000) or off"},
      {"fault-seed 42", "fault-seed 42"},
      {"fault-seed x", "error: fault-seed takes a whole number from 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.answer) << c.line;
  EXPECT_EQ(faults.describe(),
            "bottom-hit=300,2,0.02 spikes=3@50,150.5 spike-rate=2,5 leak=100,0.5 stuck=120,9999.9 fault-seed=42");
  for (const char* k : {"bottom-hit", "spikes", "spike-rate", "leak", "stuck"}) run(QString(k) + " off");
  EXPECT_FALSE(faults.any());
  EXPECT_EQ(faults.describe(), "");
}
