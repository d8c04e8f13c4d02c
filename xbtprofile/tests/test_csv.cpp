// The CSV form of a profile from fixed data lines: the head, the numeric
// rows, the sample times in UTC in both time-stamp modes, the flags.
#include <gtest/gtest.h>

#include "xbtprofile/csvwriter.h"

namespace {

using namespace xbtprofile;

// Builds the metadata the CSV writer needs, with a launch time parsed from ISO text and the given
// time-stamp mode. The T5 probe, fall rate a 6.828 and b 0.00182, WMO code 11 and complete status
// are fixed so that the head checks below can look for their exact text.
Metadata Launched(const char* iso, const char* mode) {
  Metadata m;
  m.launchUtc = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
  m.timeStampMode = QString::fromLatin1(mode);
  m.probe = QStringLiteral("T5");
  m.a = 6.828;
  m.b = 0.00182;
  m.wmoCode = 11;
  m.status = Status::Complete;
  return m;
}

// One data line, its launch and time-stamp mode, and the UTC time its sample must get. An empty
// `timeUtc` means the line's time cannot be placed.
struct TimeCase {
  const char* name;
  const char* launch;
  const char* mode;
  const char* line;
  const char* timeUtc;
};

TEST(XbtprofileCsv, SampleTimesInUtc) {
  for (const TimeCase& c : {
           // In "sample" mode the fifth field counts from launch: 22:00:00.000 plus 0:00:1.200
           // gives 22:00:01.200Z. In "process" mode the field is a clock time on the launch day.
           // The third case's stamp 0:00:01.200 falls before the 23:59:59.500 launch, so the
           // expected time rolls to the 13th.
           TimeCase{"sample", "2026-12-12T22:00:00.000Z", "sample", "  12      8.19    24.500    5110.9  0:00:1.200",
                    "2026-12-12T22:00:01.200Z"},
           TimeCase{"process", "2026-12-12T22:00:00.000Z", "process", "  12      8.19    24.500    5110.9  22:00:02.345",
                    "2026-12-12T22:00:02.345Z"},
           TimeCase{"past midnight", "2026-12-12T23:59:59.500Z", "process",
                    "  12      8.19    24.500    5110.9  0:00:01.200", "2026-12-13T00:00:01.200Z"},
           TimeCase{"no launch time", "", "sample", "  12      8.19    24.500    5110.9  0:00:1.200", ""},
       }) {
    const auto row = ParseDataLine(c.line);
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(SampleTimeUtc(Launched(c.launch, c.mode), *row), QString::fromLatin1(c.timeUtc)) << c.name;
  }
}

TEST(XbtprofileCsv, HeadThenNumericRowsWithFlags) {
  const Metadata m = Launched("2026-12-12T22:00:00.000Z", "sample");
  Profile p(false);
  // `Add` returns the number of rows it read from the CRLF-ended lines, here 2.
  ASSERT_EQ(p.Add("   1      0.68    24.500    5110.9  0:00:0.100\r\n   2      1.37    36.269    3100.0  0:00:0.200\r\n"), 2);
  p.SetEndedByTimeLimit(QStringLiteral("Drop ended by time limit, 3 of 40 samples"));
  QByteArray text = CsvHead(m, false);
  for (std::size_t i = 0; i < p.Rows().size(); ++i) text += CsvRow(m, p, i);
  // The text ends in a newline, so the split leaves an empty last piece. That puts the two rows at
  // size-3 and size-2, and the column line at size-4.
  const QList<QByteArray> lines = text.split('\n');
  EXPECT_EQ(lines.front(), QByteArray("# XBT profile"));
  EXPECT_TRUE(text.contains("\n# status: complete\n"));
  EXPECT_TRUE(text.contains("\n# wmo_instrument_code: 011\n"));
  EXPECT_TRUE(text.contains("\n# fall_rate_a: 6.828\n# fall_rate_b: 0.00182\n"));
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[lines.size() - 4], QByteArray("sample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag"));
  // The elapsed 0.1 s comes from "0:00:0.100", added to the 22:00:00.000 launch in sample mode.
  EXPECT_EQ(lines[lines.size() - 3], QByteArray("1,0.1,0.68,24.500,5110.9,2026-12-12T22:00:00.100Z,"));
  // Not measured: the library's 36.269 stand-in is no temperature, so the
  // field is empty; the raw value (the range limit) stays.
  EXPECT_EQ(lines[lines.size() - 2],
            QByteArray("2,0.2,1.37,,3100.0,2026-12-12T22:00:00.200Z,not_measured;ended_by_time_limit"));
  // For sound speed, sound_speed_m_s and raw_count take the place of temperature and resistance.
  EXPECT_EQ(CsvColumns(true), QStringLiteral("sample,elapsed_s,depth_m,sound_speed_m_s,raw_count,time_utc,flag"));
}

TEST(XbtprofileCsv, SerialAnswerGivesHardwareSerialFirmware) {
  QString hw, sn, fw;
  // Hardware, s/n and firmware are taken from the answer's first line, and the calibration line
  // after the CRLF plays no part in the expected values.
  ASSERT_TRUE(ParseSerialAnswer(QStringLiteral("Hardware = pelio.pr-10, s/n = 150, Firmware = 3.6\r\nCal1 = 1.0, Cal2 = "
                                               "2.0, Cal Date = cal 01/02/2026"),
                                &hw, &sn, &fw));
  EXPECT_EQ(hw, QStringLiteral("pelio.pr-10"));
  EXPECT_EQ(sn, QStringLiteral("150"));
  EXPECT_EQ(fw, QStringLiteral("3.6"));
  // An answer lacking these fields is refused.
  EXPECT_FALSE(ParseSerialAnswer(QStringLiteral("Serial number not available"), &hw, &sn, &fw));
}

}  // namespace
