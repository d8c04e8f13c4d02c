#include <gtest/gtest.h>

#include <QString>

#include "hostfw/logtrim.h"

namespace {

// `count` lines of `width` characters each, CR LF included.
QString Lines(int count, int width = 100) {
  QString log;
  log.reserve(count * width);
  for (int i = 0; i < count; ++i) {
    QString line = QStringLiteral("line %1 ").arg(i, 6, 10, QLatin1Char('0'));
    line = line.leftJustified(width - 2, QLatin1Char('.'));
    log += line + QStringLiteral("\r\n");
  }
  return log;
}

struct CutCase {
  const char* name;
  QString log;
  qsizetype incoming;
  qsizetype expectedCut;
};

class LogCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(LogCut, CutsTheOldestTextUpToALineEnd) {
  const CutCase& c = GetParam();
  EXPECT_EQ(hostfw::LogCutLength(c.log, c.incoming), c.expectedCut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogCut,
    ::testing::Values(
        // 199 900 + 100 is 200 000: not above the limit, nothing cut.
        CutCase{"FitsExactly", Lines(1999), 100, 0},
        // 200 020 - 150 000 = 50 020 lands inside the line at 50 000: that
        // line goes whole.
        CutCase{"CutEndsAtTheLineEnd", Lines(1999), 120, 50100},
        // 50 100 is a line start: the line starting there goes too.
        CutCase{"CutOnALineStartTakesThatLine", Lines(1999), 200, 50200},
        // No line end after the first cut: everything goes.
        CutCase{"NoLineEnd", QString(199990, QLatin1Char('a')), 20, 199990},
        // A line longer than what is kept takes the whole log.
        CutCase{"LongLineTakesAll", Lines(1000), 160000, 100000},
        CutCase{"EmptyLog", QString(), 200000, 0}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(LogTrim, ALogTenShortOfTheLimitKeepsAbout150000CharactersFromALineStart) {
  // A first line of 90 characters, then lines of 100: 199 990 in all.
  QString log = Lines(1, 90) + Lines(1999);
  ASSERT_EQ(log.size(), 199990);
  const QString text = QString(18, QLatin1Char('n'));  // 20 with its CR LF
  const qsizetype cut = hostfw::AppendLogLine(log, text);
  EXPECT_GT(cut, 0);
  EXPECT_LE(log.size(), hostfw::kLogKeep);
  EXPECT_GT(log.size(), hostfw::kLogKeep - 100);
  EXPECT_TRUE(log.startsWith(QStringLiteral("line "))) << log.left(20).toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n") + text + QStringLiteral("\r\n")));
}

TEST(LogTrim, ALineOverTheLimitIsReplaced) {
  // 199 998 characters and CR LF are exactly the limit: kept, and the log
  // makes room by going altogether.
  QString log = Lines(10);
  hostfw::AppendLogLine(log, QString(199998, QLatin1Char('x')));
  EXPECT_EQ(log.size(), 200000);
  EXPECT_TRUE(log.startsWith(QStringLiteral("xxx")));

  // One more character is too long for the log.
  log = Lines(10);
  hostfw::AppendLogLine(log, QString(199999, QLatin1Char('x')));
  EXPECT_EQ(log, Lines(10) + QStringLiteral("Line too long for display\r\n"));
}

}  // namespace
