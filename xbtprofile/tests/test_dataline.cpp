// The one DATA-line reader: a table of lines as the recorder library writes
// them for both probe kinds (thermistor probes: value and resistance; the
// sound-velocity probes: sound speed and raw count), values at and just
// inside the range's limits, and garbled lines, with the rows they become.
#include <gtest/gtest.h>

#include "xbtprofile/profile.h"

namespace {

using namespace xbtprofile;

// One recorder line and what reading it must give. The numeric and text fields are checked only
// when `read` is true.
struct LineCase {
  const char* name;
  std::string line;
  bool soundVelocity;
  bool read;  // a data line at all
  int sample;
  double depth, value, raw;
  // The value and time fields kept as written, so trailing zeros such as "36.260" survive.
  const char* valueText;
  const char* timeText;
  // Whether the row must be marked as at its probe's range limit. 36.269 at 3100.0 ohm and -2.429
  // at 18500.0 ohm are marked, while 36.260 at 3100.1 is not; for sound velocity, counts 241 and
  // 204 are the limits.
  bool notMeasured;
};

// Lets gtest print only the case name in messages instead of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The lines after the valid ones are refused for a wrong field count (four or six), a sample that
// is a word, a fraction or negative, a non-numeric depth, nan or inf, an overlong field, or plain
// text.
const LineCase kLines[] = {
    {"thermistor", "   1      0.67     9.894   10000.0  0:00:0.100", false, true, 1, 0.67, 9.894, 10000, "9.894", "0:00:0.100", false},
    {"thermistor, process time", "1234    823.45    -1.250    9110.9  22:00:02.345", false, true, 1234, 823.45, -1.25, 9110.9,
     "-1.250", "22:00:02.345", false},
    {"thermistor at its low limit", "   2      1.34    36.269    3100.0  0:00:0.200", false, true, 2, 1.34, 36.269, 3100,
     "36.269", "0:00:0.200", true},
    {"thermistor at its high limit", "   3      2.01    -2.429   18500.0  0:00:0.300", false, true, 3, 2.01, -2.429, 18500,
     "-2.429", "0:00:0.300", true},
    {"thermistor just inside", "   4      2.68    36.260    3100.1  0:00:0.400", false, true, 4, 2.68, 36.26, 3100.1, "36.260",
     "0:00:0.400", false},
    {"sound velocity", "   1      0.67   1474.04   220.000  0:00:0.100", true, true, 1, 0.67, 1474.04, 220, "1474.04",
     "0:00:0.100", false},
    {"sound velocity at its high limit", "   2      1.34   1615.80   241.000  0:00:0.200", true, true, 2, 1.34, 1615.8, 241,
     "1615.80", "0:00:0.200", true},
    {"sound velocity at its low limit", "   3      2.01   1389.64   204.000  0:00:0.300", true, true, 3, 2.01, 1389.64, 204,
     "1389.64", "0:00:0.300", true},
    // A count of 204 is no limit for a thermistor, 3100 ohm none for an XSV.
    {"a count on a thermistor", "   5      3.35    99.000   204.000  0:00:0.500", false, true, 5, 3.35, 99, 204, "99.000",
     "0:00:0.500", false},
    {"ohm on an XSV", "   5      3.35   1500.00    3100.0  0:00:0.500", true, true, 5, 3.35, 1500, 3100, "1500.00",
     "0:00:0.500", false},
    {"empty", "", false, false, 0, 0, 0, 0, "", "", false},
    {"a head", "DATA", false, false, 0, 0, 0, 0, "", "", false},
    {"four fields", "   1      0.67     9.894   10000.0", false, false, 0, 0, 0, 0, "", "", false},
    {"six fields", "   1      0.67     9.894   10000.0  0:00:0.100 x", false, false, 0, 0, 0, 0, "", "", false},
    {"a word for the sample", "   x      0.67     9.894   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"a fraction for the sample", " 1.5      0.67     9.894   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"a negative sample", "  -1      0.67     9.894   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"a word for the depth", "   1      abc     9.894   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"not a number", "   1      0.67       nan   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"infinite", "   1      0.67       inf   10000.0  0:00:0.100", false, false, 0, 0, 0, 0, "", "", false},
    {"far too long", "   1      0.67     9.894   10000.0  " + std::string(300, '9'), false, false, 0, 0, 0, 0, "", "", false},
    {"an INFO text", "Drop ended by time limit, 3 of 40 samples", false, false, 0, 0, 0, 0, "", "", false},
};

class XbtprofileDataLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(XbtprofileDataLine, BecomesItsRow) {
  const LineCase& c = GetParam();
  // The line reader and `Profile::Add` must agree: `Add` keeps a line, given the CRLF the recorder
  // ends lines with, exactly when `ParseDataLine` reads it.
  const auto row = ParseDataLine(c.line);
  ASSERT_EQ(row.has_value(), c.read);
  Profile p(c.soundVelocity);
  EXPECT_EQ(p.Add(c.line + "\r\n"), c.read ? 1 : 0);
  // A refused line has nothing further to compare.
  if (!c.read) return;
  EXPECT_EQ(row->sample, c.sample);
  EXPECT_DOUBLE_EQ(row->depth, c.depth);
  EXPECT_DOUBLE_EQ(row->value, c.value);
  EXPECT_DOUBLE_EQ(row->raw, c.raw);
  EXPECT_EQ(row->valueText, QString::fromLatin1(c.valueText));
  EXPECT_EQ(row->timeText, QString::fromLatin1(c.timeText));
  // `ParseDataLine` is given no probe kind, so the not-measured mark is checked on the profile's
  // row, which knows whether the probe is a thermistor or sound velocity.
  EXPECT_EQ(p.Rows().front().notMeasured, c.notMeasured);
  // A not-measured row's flag text is "not_measured", and any other row's is empty.
  EXPECT_EQ(p.Flag(0), c.notMeasured ? QStringLiteral("not_measured") : QString());
}

// gtest allows only letters, digits and underscores in test names, so every other character
// becomes '_', e.g. "thermistor, process time" -> "thermistor__process_time".
INSTANTIATE_TEST_SUITE_P(Lines, XbtprofileDataLine, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           std::string n;
                           for (const char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(XbtprofileDataLines, ABodyKeepsItsDataLinesOnly) {
  Profile p(false);
  // The garbage line is skipped, and the final line is still read without a CRLF, hence 2.
  EXPECT_EQ(p.Add("   1      0.67     9.894   10000.0  0:00:0.100\r\ngarbage\r\n   2      1.34    36.269    3100.0  0:00:0.200"), 2);
  ASSERT_EQ(p.Rows().size(), 2u);
  // The second row, 36.269 at 3100.0 ohm, is at the limit.
  EXPECT_EQ(p.NotMeasured(), 1);
  // The deepest row counts even though its value was not measured.
  EXPECT_DOUBLE_EQ(p.MaxDepth(), 1.34);
  // Only measured rows become levels, so the 1.34 m row is dropped and one level remains.
  const std::vector<Level> levels = MeasuredLevels(p);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_DOUBLE_EQ(levels[0].temperature, 9.894);
}

}  // namespace
