// The profile plot on the offscreen display: its axes, the points it keeps
// and the PNG it writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "profileplot/profileplot.h"

namespace {

using profileplot::niceAxis;
using profileplot::ProfilePlot;
using profileplot::ValueKind;

TEST(NiceAxis, CoversTheRangeOnRoundTicks) {
  struct Case {
    double lo, hi;
    int wanted;
    double axisLo, axisHi, step;
  } cases[] = {
      {0, 760, 8, 0, 800, 100},     // the default maximum depth
      {0, 1830, 8, 0, 2000, 500},   // a deep probe
      {2.31, 27.9, 6, 0, 30, 5},    // temperatures of a drop
      {1480.2, 1530.7, 6, 1480, 1540, 10},
      {9.894, 9.894, 6, 9, 11, 0.5},  // one value: a span around it
      {-1.2, 0.4, 6, -1.5, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const profileplot::Axis a = niceAxis(c.lo, c.hi, c.wanted);
    EXPECT_NEAR(a.lo, c.axisLo, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(a.hi, c.axisHi, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(a.step, c.step, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_LE(a.lo, c.lo);
    EXPECT_GE(a.hi, c.hi);
  }
}

TEST(ProfilePlot, KeepsEveryPointUntilCleared) {
  ProfilePlot plot;
  plot.addPoint(0.67, 9.894);
  plot.addPoint(1.34, 9.901);
  plot.addPoint(qQNaN(), 9.9);  // a value that cannot be drawn is left out
  ASSERT_EQ(plot.points().size(), 2u);
  EXPECT_DOUBLE_EQ(plot.points()[1].x(), 9.901);
  EXPECT_DOUBLE_EQ(plot.points()[1].y(), 1.34);
  plot.clear();
  EXPECT_TRUE(plot.points().empty());
}

TEST(ProfilePlot, TitlesFollowTheValueKind) {
  ProfilePlot plot;
  EXPECT_EQ(plot.depthTitle(), QStringLiteral("Depth (m)"));
  EXPECT_EQ(plot.valueTitle(), QStringLiteral("Temperature (\u00B0C)"));
  plot.setValueKind(ValueKind::SoundSpeed);
  EXPECT_EQ(plot.valueTitle(), QStringLiteral("Sound speed (m/s)"));
}

// The PNG holds the curve: pixels of its colour, and more of them the
// longer the profile.
TEST(ProfilePlot, SavesThePlotAsPng) {
  QTemporaryDir dir;
  ProfilePlot plot;
  plot.resize(480, 320);
  plot.setExpectedDepth(760);
  auto curvePixels = [&](const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(plot.savePng(path));
    QImage image(path);
    EXPECT_EQ(image.size(), QSize(480, 320));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 120 && c.red() < 80) ++n;
      }
    return n;
  };
  EXPECT_EQ(curvePixels(QStringLiteral("empty.png")), 0);
  for (int i = 0; i < 100; ++i) plot.addPoint(i * 3.0, 20.0 - i * 0.1);
  const int half = curvePixels(QStringLiteral("half.png"));
  for (int i = 100; i < 250; ++i) plot.addPoint(i * 3.0, 20.0 - i * 0.1);
  EXPECT_GT(half, 50);
  EXPECT_GT(curvePixels(QStringLiteral("whole.png")), half);
  EXPECT_FALSE(plot.savePng(dir.filePath(QStringLiteral("no/such/folder/x.png"))));
}

// Kept traces replace each other whole and lose what cannot be drawn; the
// marker names the current trace's newest point in the axis' unit.
TEST(ProfilePlot, KeptTracesAndTheMarker) {
  ProfilePlot plot;
  plot.setKeptTraces({{QStringLiteral("first"), {{24.5, 0.67}, {qQNaN(), 1.34}, {24.4, 2.01}}}});
  plot.setKeptTraces({{QStringLiteral("a"), {{20, 1}}}, {QStringLiteral("b"), {{21, 1}, {19, 30}}}});
  ASSERT_EQ(plot.keptTraces().size(), 2u);
  EXPECT_EQ(plot.keptTraces()[1].label, QStringLiteral("b"));
  plot.setKeptTraces({{QStringLiteral("first"), {{24.5, 0.67}, {qQNaN(), 1.34}, {24.4, 2.01}}}});
  ASSERT_EQ(plot.keptTraces().size(), 1u);
  EXPECT_EQ(plot.keptTraces()[0].points.size(), 2u);

  EXPECT_EQ(plot.markerText(), QString()) << "no point yet";
  plot.addPoint(139.49, 13.7144);
  EXPECT_EQ(plot.markerText(), QString()) << "not asked for";
  plot.setMarkerShown(true);
  EXPECT_EQ(plot.markerText(), QStringLiteral("139.5 m  13.714 °C"));
  plot.setValueKind(ValueKind::SoundSpeed);
  plot.clear();
  plot.addPoint(760.06, 1483.456);
  EXPECT_EQ(plot.markerText(), QStringLiteral("760.1 m  1483.46 m/s"));
  EXPECT_EQ(plot.keptTraces().size(), 1u) << "clear() leaves the kept traces";
}

// The SVG holds the drawing: titles, every legend entry, the marker's text
// and a path per trace.
TEST(ProfilePlot, SavesThePlotAsSvg) {
  QTemporaryDir dir;
  ProfilePlot plot;
  plot.resize(480, 320);
  plot.setCurrentLabel(QStringLiteral("T5 at 10:00:00 UTC"));
  plot.setKeptTraces({{QStringLiteral("T5 at 09:00:00 UTC"), {{24, 0}, {10, 300}}}});
  plot.setMarkerShown(true);
  for (int i = 0; i < 100; ++i) plot.addPoint(i * 3.0, 20.0 - i * 0.1);
  const QString path = dir.filePath(QStringLiteral("plot.svg"));
  ASSERT_TRUE(plot.saveSvg(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(file.readAll());
  for (const QString& part : {QStringLiteral("<svg"), QStringLiteral("Depth (m)"), QStringLiteral("Temperature (°C)"),
                              QStringLiteral("T5 at 10:00:00 UTC"), QStringLiteral("T5 at 09:00:00 UTC"), plot.markerText()})
    EXPECT_TRUE(svg.contains(part)) << part.toStdString();
  EXPECT_GE(svg.count(QStringLiteral("<path")), 2);
  EXPECT_FALSE(plot.saveSvg(dir.filePath(QStringLiteral("no/such/folder/x.svg"))));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
