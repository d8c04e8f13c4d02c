// The outbox's files (names in the order made, kind and label read back,
// an unfinished write ignored, removal) and the position corvane is given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "xbtdrop/outbox.h"
#include "xbtdrop/sender.h"

namespace {

using namespace xbtdrop;

TEST(XbtdropOutbox, KeepsReportsInTheOrderMadeUntilRemoved) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("profiles/outbox"));
  QString error;
  OutboxEntry a, b, c;
  ASSERT_TRUE(putInOutbox(folder, QStringLiteral("iridium"), QStringLiteral("xbt-1"), "JJVV 1", &a, &error));
  ASSERT_TRUE(putInOutbox(folder, QStringLiteral("argos"), QStringLiteral("xbt-2"), "\xB1\x81", &b, &error));
  ASSERT_TRUE(putInOutbox(folder, QStringLiteral("iridium"), QStringLiteral("xbt-1"), "JJVV 3", &c, &error));
  // What a write cut short leaves (a temporary name) and strangers are not reports.
  for (const char* stray : {"x.rec.AbC123", "notes.txt"}) {
    QFile f(QDir(folder).filePath(QLatin1String(stray)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::vector<OutboxEntry> kept = outboxEntries(folder);
  ASSERT_EQ(kept.size(), 3u);
  const char* wanted[][3] = {{"iridium", "xbt-1", "JJVV 1"}, {"argos", "xbt-2", "\xB1\x81"}, {"iridium", "xbt-1", "JJVV 3"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kept[i].kind, QLatin1String(wanted[i][0]));
    EXPECT_EQ(kept[i].label, QLatin1String(wanted[i][1]));
    QByteArray data;
    ASSERT_TRUE(readOutboxEntry(kept[i], &data, &error));
    EXPECT_EQ(data, QByteArray(wanted[i][2]));
  }
  ASSERT_TRUE(removeFromOutbox(kept[0], &error));
  kept = outboxEntries(folder);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].path, b.path);
  EXPECT_TRUE(outboxEntries(dir.filePath(QStringLiteral("none"))).empty());
}

TEST(XbtdropOutbox, PositionForCorvane) {
  const std::pair<double, const char*> cases[] = {
      {-33.85, "33 51.000S"}, {5.0, "05 00.000N"}, {89.99999, "89 59.999N"}, {89.9999999, "90 00.000N"}, {0.0, "00 00.000N"}, {-45.0001, "45 00.006S"}};
  for (const auto& [lat, text] : cases) EXPECT_EQ(corvanePosition(lat), QLatin1String(text)) << lat;
}

}  // namespace
