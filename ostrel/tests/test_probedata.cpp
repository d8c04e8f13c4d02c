// Fall-rate numbers, conversions, DATA lines, the coefficient report and the
// chunking of "Request data".
#include <gtest/gtest.h>

#include <cmath>

#include "ostrel/probedata.h"

namespace ostrel {
namespace {

TEST(NumberOfSamples, FollowsTheFallRateAndTheSerialGroup) {
  struct Case {
    double b, a, zmax;
    int serial, samples;
  } cases[] = {
      {0.00225, 6.691, 1830, 100, 3048},  // tmax about 304.73 s
      {0.00225, 6.691, 1830, 150, 3049},  // S1 asks one more
      {0.00225, 6.691, 1830, 210, 3050},  // S2 two more
      {0.01, 6.0, 1000, 100, 3001},   // A^2 < 4 B zmax: the turning point A / 2B = 300 s
      {0.0, 6.0, 760, 100, 1267},     // no quadratic term: 1 + floor(10 zmax / A)
      {0.0, 0.0, 760, 100, -1},       // no fall rate at all
      {NAN, 6.0, 760, 100, -1},
      {0.0, 0.1, 4000, 100, -1},      // 400001 samples do not fit the command
      {0.00225, 6.691, -5, 100, -1},  // a negative depth gives no sample
  };
  for (const auto& c : cases) {
    const int expected = c.samples == 0 ? -1 : c.samples;
    EXPECT_EQ(numberOfSamples(c.b, c.a, c.zmax, 100.0, c.serial), expected) << c.b << " " << c.a << " " << c.zmax;
  }
}

TEST(SerialGroups, BoundariesOfTheThreeGroups) {
  const std::pair<int, SerialGroup> cases[] = {
      {0, SerialGroup::S0},   {121, SerialGroup::S0}, {122, SerialGroup::S2}, {127, SerialGroup::S2},
      {128, SerialGroup::S1}, {199, SerialGroup::S1}, {200, SerialGroup::S2}, {236, SerialGroup::S2},
      {237, SerialGroup::S1}, {-4, SerialGroup::S0},
  };
  for (const auto& [serial, group] : cases) EXPECT_EQ(serialGroup(serial), group) << serial;
}

TEST(Conversion, ThermistorAndXsvValuesAreLimitedAndFormatted) {
  struct Case {
    bool xsv;
    const char* line;
    const char* converted;
    const char* raw;
  } cases[] = {
      {false, "10000", "     9.894", "   10000.0"},
      {false, "2000", "    36.269", "    3100.0"},
      {false, "20000\r", "    -2.429", "   18500.0"},
      {false, "  12000.5 x", "     6.141", "   12000.5"},
      {false, "garbage", "    36.269", "    3100.0"},  // no number: the range's lower limit
      {false, "nan", "    36.269", "    3100.0"},
      {true, "220", "   1474.04", "   220.000"},
      {true, "250", "   1615.80", "   241.000"},
      {true, "", "   1366.20", "   204.000"},
  };
  for (const auto& c : cases) {
    const ValueTexts v = convertRaw(c.xsv, c.line);
    EXPECT_EQ(v.converted, c.converted) << c.line;
    EXPECT_EQ(v.raw, c.raw) << c.line;
  }
}

TEST(Conversion, SampleTimeTexts) {
  EXPECT_EQ(sampleTimeText(1), "0:00:0.100");
  EXPECT_EQ(sampleTimeText(123), "0:00:12.300");
  EXPECT_EQ(sampleTimeText(600), "0:01:0.000");
  EXPECT_EQ(sampleTimeText(3048), "0:05:4.800");
}

TEST(Conversion, NumberingByGroupAndTimeStampMode) {
  ConversionSetup s;
  s.a = 6.691;
  s.b = 0.00225;
  s.configuration = 1u << 22;  // T5
  // S1 drops its first line; the second is sample 1 at z(0.1).
  s.serial = 150;
  EXPECT_TRUE(convertDropLine(s, "10000", "1:02:03.004", 1).empty());
  auto lines = convertDropLine(s, "10000", "1:02:03.004", 2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "   1      0.67     9.894   10000.0  0:00:0.100\r\n");
  // S2 drops two.
  s.serial = 210;
  EXPECT_TRUE(convertDropLine(s, "10000", "t", 2).empty());
  EXPECT_EQ(convertDropLine(s, "10000", "t", 3).size(), 1u);
  // S0: the first line gives samples 1 and 2; process mode uses the reception time.
  s.serial = 100;
  lines = convertDropLine(s, "10000", "1:02:03.004", 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "   1      0.67     9.894   10000.0  0:00:0.100\r\n");
  EXPECT_EQ(lines[1], "   2      1.34     9.894   10000.0  0:00:0.200\r\n");
  s.timestampMode = 0;
  lines = convertDropLine(s, "10000", "1:02:03.004", 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "   1      0.67     9.894   10000.0  1:02:03.004\r\n");
  EXPECT_EQ(lines[1], "   2      1.34     9.894   10000.0  1:02:03.004\r\n");
}

TEST(Report, CoefficientsWithAndWithoutConfiguration) {
  EXPECT_EQ(coefficientReport(-0.5, 1.2345, 1830, 3049, true, 100.0),
            "offset =  -0.5,    scale =  1.23450,    max depth = 1830.0,    no of samples = 3049"
            "\r\nsample interval =   100.00\r\n");
  EXPECT_EQ(coefficientReport(0, 1, 0, 0, false, 100.0),
            "offset =   0.0,    scale =  1.00000,    max depth =   0.0,    no of samples = 0");
}

TEST(RequestData, ChunksAreWholeLinesOfAtMost9992Characters) {
  EXPECT_EQ(dataChunks(""), std::vector<std::string>{""});
  EXPECT_EQ(dataChunks("a\r\nb\r\n"), std::vector<std::string>{"a\r\nb\r\n"});
  // 25000 characters of 50-character lines: three chunks.
  std::string text;
  for (int i = 0; i < 500; ++i) text += std::string(48, static_cast<char>('a' + i % 26)) + "\r\n";
  const auto chunks = dataChunks(text);
  ASSERT_EQ(chunks.size(), 3u);
  std::string joined;
  for (const auto& c : chunks) {
    EXPECT_LE(c.size(), kMaxChunk);
    EXPECT_EQ(c.substr(c.size() - 2), "\r\n");
    joined += c;
  }
  EXPECT_EQ(joined, text);
  // A line end that straddles the window's edge stays with its line.
  const std::string edge = std::string(9990, 'x') + "\r\n" + "y\r\n";
  const auto split = dataChunks(std::string(9989, 'x') + "\r\n" + "y\r\n" + edge);
  for (const auto& c : split) EXPECT_LE(c.size(), kMaxChunk);
}

TEST(ProbeTable, NamesIgnoreCaseAndUnknownNamesHaveNoKind) {
  ASSERT_NE(findProbe("deepblue"), nullptr);
  EXPECT_EQ(findProbe("deepblue")->code, 6);
  EXPECT_STREQ(findProbe("IntCal")->answer, "InternalCal is set up");
  EXPECT_EQ(findProbe("T99"), nullptr);
  EXPECT_EQ(probeOfConfiguration(1u << 27)->code, 7);
  EXPECT_TRUE(isXsvProbe(1u << 18));
  EXPECT_FALSE(isXsvProbe(1u << 20));
}

}  // namespace
}  // namespace ostrel
