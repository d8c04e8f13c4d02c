// xbtview's pure parts: the sound speed it converts with, what a frame means
// to a watcher, and the book of drops (when a drop starts, what is kept).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "xbtview/dropbook.h"
#include "xbtview/soundspeed.h"
#include "xbtview/watchanswers.h"

namespace {

using xbtview::AnswerKind;
using xbtview::DropBook;

// A data line as the recorder interface library makes it.
std::string line(int sample, double depth, double value, double raw = 5000.0) {
  char text[80];
  std::snprintf(text, sizeof text, "%4d%10.2f%10.3f%10.1f  0:00:%02d.%d00\r\n", sample, depth, value, raw, sample / 10,
                sample % 10);
  return text;
}

TEST(SoundSpeed, MackenziesEquationAtSalinity35) {
  const struct {
    double t, d, c;
  } cases[] = {
      {25, 1000, 1550.744},  // the check value Mackenzie gives (S 35)
      {0, 0, 1448.96},
      {10, 0, 1489.803},
      {4, 2000, 1499.738},   // cold and deep: the depth terms carry it
  };
  for (const auto& c : cases) EXPECT_NEAR(xbtview::soundSpeed(c.t, c.d), c.c, 0.001) << c.t << " C at " << c.d << " m";
}

TEST(WatchAnswer, EachFrameAWatcherGetsIsToldApart) {
  const std::string twoLines = line(1, 0.67, 24.5) + line(2, 1.34, 24.49);
  const struct {
    const char* head;
    std::string body;
    AnswerKind kind;
    const char* probe;
    double maxDepth;
  } cases[] = {
      {"DATA", line(1, 0.67, 24.5), AnswerKind::DataLines, "", 0},
      {"data", line(7, 4.69, 24.5), AnswerKind::DataLines, "", 0},
      {"INFO", twoLines, AnswerKind::RecoveredData, "", 0},
      {"INFO", "", AnswerKind::NoData, "", 0},
      {"INFO", "PELIO DeepBlue is set up", AnswerKind::Configuration, "DeepBlue", 0},
      {"INFO", "The system has not been configured", AnswerKind::Configuration, "", 0},
      {"INFO", "offset =   0.0,    scale =  1.00000,    max depth = 760.0,    no of samples = 1183\r\nsample interval =     0.10\r\n",
       AnswerKind::Coefficients, "", 760},
      {"INFO", "No coefficients available", AnswerKind::Coefficients, "", 0},
      {"CONT", "System reset", AnswerKind::SystemReset, "", 0},
      {"CONT", "About to shutdown", AnswerKind::Shutdown, "", 0},
      {"INFO", "Unknown Message", AnswerKind::Other, "", 0},
      {"INFO", twoLines + "Error\r\n", AnswerKind::Other, "", 0},  // not all data lines
      {"CONT", twoLines, AnswerKind::Other, "", 0},                // data lines come as DATA or INFO only
  };
  for (const auto& c : cases) {
    const xbtview::WatchAnswer a = xbtview::readWatchAnswer(c.head, c.body);
    EXPECT_EQ(a.kind, c.kind) << c.head << " " << c.body;
    EXPECT_EQ(a.probe, QString::fromLatin1(c.probe)) << c.body;
    EXPECT_DOUBLE_EQ(a.maxDepth, c.maxDepth) << c.body;
  }
}

// A drop starts when the sample numbers start again or after "System
// reset"; the one before is kept, up to the number asked for.
TEST(DropBook, NewDropsKeepTheLastOnes) {
  DropBook book(2);
  const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-12-12T23:59:02Z"), Qt::ISODate);
  EXPECT_EQ(book.current(), nullptr);
  for (int drop = 0; drop < 4; ++drop) {
    const DropBook::Added first = book.addLive(line(2, 1.34, 20.0 + drop), t0.addSecs(60 * drop));
    EXPECT_TRUE(first.started);
    EXPECT_FALSE(book.addLive(line(3, 2.0, 19.0 + drop), t0).started);
    ASSERT_EQ(book.current()->rows.size(), 2u);
  }
  ASSERT_EQ(book.kept().size(), 2u) << "the oldest went";
  EXPECT_DOUBLE_EQ(book.kept()[0].rows[0].value, 21.0);
  EXPECT_DOUBLE_EQ(book.kept()[1].rows[0].value, 22.0);
  EXPECT_TRUE(book.kept()[1].ended);
  EXPECT_EQ(book.current()->title, QStringLiteral("drop at 00:02:02 UTC"));
  EXPECT_TRUE(book.setProbe(QStringLiteral("XSV01")));
  EXPECT_TRUE(book.current()->soundVelocity);
  EXPECT_EQ(book.current()->title, QStringLiteral("XSV01 at 00:02:02 UTC"));

  // The recorder stopped: the next line, though it follows, is a new drop.
  book.endCurrent();
  EXPECT_TRUE(book.addLive(line(4, 2.68, 18.0), t0).started);
  EXPECT_EQ(book.current()->probe, QString()) << "learnt anew for each drop";
}

// "Request data" answered after live lines came: the earlier lines go in
// before them, none twice; a raw value at a range limit is no measurement.
TEST(DropBook, RecoveredLinesMergeIntoTheDrop) {
  DropBook book(5);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  book.addLive(line(4, 2.68, 24.0), now);
  const DropBook::Added merged =
      book.addRecovered(line(2, 1.34, 24.2) + line(3, 2.01, 24.1, 3100.0) + line(4, 2.68, 24.0), now);
  EXPECT_FALSE(merged.started);
  EXPECT_TRUE(merged.reordered);
  EXPECT_EQ(merged.rows, 2);
  const auto& rows = book.current()->rows;
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i].sample, i + 2);
  EXPECT_FALSE(rows[0].notMeasured);
  EXPECT_TRUE(rows[1].notMeasured) << "thermistor limit 3100 ohm";
  book.addLive(line(5, 3.35, 23.9, 204.0), now);
  EXPECT_TRUE(book.current()->rows.back().notMeasured) << "sound-velocity count limit 204";
  EXPECT_TRUE(book.kept().empty());
}

}  // namespace
