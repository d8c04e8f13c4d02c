// xbtview's window in the test process on the offscreen display, watching
// sondrel (a process, with the simulated Pelio on a pseudo-terminal) while
// xbtdrop runs drops as another client; the test watches beside it as a
// plain loopback client and checks the plot against the DATA lines it
// receives itself. Time scale 0.2. Also the program's own answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "platform/version.h"
#include "sondrel/tests/drops.h"
#include "viewerkit.h"
#include "xbtview/soundspeed.h"
#include "xbtview/viewerwindow.h"

namespace {

using profileplot::ValueKind;
using xbtview::ViewerWindow;
using xbtviewtest::Client;
using xbtviewtest::LiveWorld;
using xbtviewtest::PumpUntil;
using xbtviewtest::readLine;

constexpr int kWait = 20000;

bool connected(const ViewerWindow& w) { return w.link().state() == xbtclient::AsyncLink::State::Connected; }

// Two drops by xbtdrop: each plotted line by line as the DATA lines come,
// the first kept (fainter) when the second begins, the axis at each drop's
// depth; the plot exported; the second drop's files opened.
TEST(XbtviewLive, DropsArePlottedAsTheyComeAndKept) {
  LiveWorld live;
  std::string why;
  ASSERT_TRUE(live.up(&why)) << why;
  ViewerWindow window(QStringLiteral("127.0.0.1"), static_cast<quint16>(live.port()), 5);
  window.resize(760, 620);
  window.show();
  window.start();
  ASSERT_TRUE(PumpUntil([&] { return connected(window); }, kWait)) << window.connectionText().toStdString();
  EXPECT_TRUE(window.connectionText().startsWith(QStringLiteral("connected to sondrel at 127.0.0.1:")));
  Client watcher(live.port());
  profileplot::ProfilePlot* plot = window.plot();

  std::vector<std::vector<QPointF>> drops;
  for (const double depth : {20.0, 30.0}) {
    auto xbtdrop = live.startDrop(depth);
    const auto lines = live.watchDrop(watcher, *xbtdrop, [&](const std::string& frame, std::size_t i) {
      // Each line on the plot as it comes: the viewer has it (and no more
      // than the lines so far) once the test has it too.
      const xbtviewtest::Line l = readLine(frame);
      ASSERT_TRUE(PumpUntil([&] { return plot->points().size() > i; }, kWait)) << "line " << i;
      EXPECT_NEAR(plot->points()[i].y(), l.depth, 1e-9) << i;
      EXPECT_NEAR(plot->points()[i].x(), l.value, 1e-9) << i;
      EXPECT_EQ(window.drops().current()->rows[i].sample, l.sample);
    });
    ASSERT_TRUE(PumpUntil([&] { return xbtdrop->state() == QProcess::NotRunning; }, kWait));
    ASSERT_EQ(xbtdrop->exitCode(), 0) << xbtdrop->readAllStandardError().toStdString();
    ASSERT_EQ(static_cast<int>(lines.size()), sondreltest::DataLinesTo(depth));
    ASSERT_EQ(plot->points().size(), lines.size());
    EXPECT_TRUE(PumpUntil([&] { return plot->expectedDepth() == depth; }, kWait)) << "the axis at the drop's depth";
    const xbtviewtest::Line last = readLine(lines.back());
    EXPECT_EQ(window.dropText(), QStringLiteral("DeepBlue at %1 UTC: %2 m, %3 \u00B0C, %4 lines (to %5 m)")
                                     .arg(window.drops().current()->firstSeenUtc.toString(QStringLiteral("HH:mm:ss")))
                                     .arg(last.depth, 0, 'f', 1)
                                     .arg(last.value, 0, 'f', 3)
                                     .arg(lines.size())
                                     .arg(depth));
    EXPECT_EQ(plot->markerText(), QStringLiteral("%1 m  %2 \u00B0C").arg(last.depth, 0, 'f', 1).arg(last.value, 0, 'f', 3));
    drops.push_back(plot->points());
  }
  ASSERT_EQ(plot->keptTraces().size(), 1u);
  EXPECT_EQ(plot->keptTraces()[0].points, drops[0]) << "the first drop kept whole";
  EXPECT_EQ(plot->keptTraces()[0].label, window.drops().kept()[0].title);

  // Sound speed from each temperature at its depth.
  window.setValueKind(ValueKind::SoundSpeed);
  ASSERT_EQ(plot->points().size(), drops[1].size());
  for (std::size_t i = 0; i < drops[1].size(); ++i)
    EXPECT_NEAR(plot->points()[i].x(), xbtview::soundSpeed(drops[1][i].x(), drops[1][i].y()), 1e-9);
  window.setValueKind(ValueKind::Temperature);

  // Exports: the PNG at the plot's size, the SVG with its titles and legend.
  QTemporaryDir out;
  const QString png = out.filePath(QStringLiteral("drops.png")), svg = out.filePath(QStringLiteral("drops.svg"));
  ASSERT_TRUE(window.exportPng(png));
  ASSERT_TRUE(window.exportSvg(svg));
  EXPECT_EQ(QImage(png).size(), plot->size());
  QFile svgFile(svg);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  const QString svgText = QString::fromUtf8(svgFile.readAll());
  for (const QString& part : {QStringLiteral("<svg"), QStringLiteral("Depth (m)"), QStringLiteral("Temperature (\u00B0C)"),
                              window.drops().kept()[0].title, window.drops().current()->title})
    EXPECT_TRUE(svgText.contains(part)) << part.toStdString();
  EXPECT_FALSE(window.exportSvg(out.filePath(QStringLiteral("no/such/folder/x.svg"))));

  // The second drop's files, each kept beside the live drops with the same
  // samples the plot got live.
  const QStringList files = QDir(live.profiles()).entryList({QStringLiteral("*.csv"), QStringLiteral("*.nc")}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
  for (const QString& name : {files[2], files[3]}) {
    QString error;
    ASSERT_TRUE(window.openProfile(QDir(live.profiles()).filePath(name), &error)) << error.toStdString();
    const xbtview::Drop& opened = window.drops().kept().back();
    EXPECT_EQ(opened.title, name);
    EXPECT_EQ(opened.probe, QStringLiteral("DEEPBLUE"));
    EXPECT_DOUBLE_EQ(opened.maxDepth, 30.0);
    ASSERT_EQ(plot->keptTraces().back().points.size(), drops[1].size()) << name.toStdString();
    for (std::size_t i = 0; i < drops[1].size(); ++i) {
      EXPECT_NEAR(plot->keptTraces().back().points[i].y(), drops[1][i].y(), 1e-4) << i;
      EXPECT_NEAR(plot->keptTraces().back().points[i].x(), drops[1][i].x(), 1e-4) << i;
    }
  }
  QString error;
  EXPECT_FALSE(window.openProfile(out.filePath(QStringLiteral("none.csv")), &error));
  EXPECT_FALSE(error.isEmpty());
}

// sondrel restarts on the same port: the viewer says it lost it, tries
// again by itself, and is connected (asking again) once it serves.
TEST(XbtviewLive, ReconnectsWhenSondrelRestarts) {
  LiveWorld live;
  std::string why;
  ASSERT_TRUE(live.up(&why)) << why;
  const int port = live.port();
  ViewerWindow window(QStringLiteral("127.0.0.1"), static_cast<quint16>(port), 5);
  window.start();
  ASSERT_TRUE(PumpUntil([&] { return connected(window); }, kWait));
  ASSERT_TRUE(live.server().waitLogLine(QStringLiteral("Request coefficients")));

  live.server().signal(SIGTERM);
  ASSERT_TRUE(live.server().waitExit());
  ASSERT_TRUE(PumpUntil([&] { return window.link().state() == xbtclient::AsyncLink::State::Disconnected; }, kWait));
  EXPECT_TRUE(window.connectionText().startsWith(QStringLiteral("disconnected from sondrel at 127.0.0.1:%1").arg(port)))
      << window.connectionText().toStdString();
  EXPECT_TRUE(window.connectionText().endsWith(QStringLiteral("retrying in 1 s"))) << window.connectionText().toStdString();
  // Refused while nobody listens: it keeps trying.
  ASSERT_TRUE(PumpUntil([&] { return window.connectionText().endsWith(QStringLiteral("retrying in 2 s")); }, kWait))
      << window.connectionText().toStdString();

  sondreltest::Server again(live.world());
  again.start({QStringLiteral("--headless")}, port);
  ASSERT_TRUE(again.waitServing()) << again.errors().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return connected(window); }, kWait)) << window.connectionText().toStdString();
  EXPECT_TRUE(again.waitLogLine(QStringLiteral("Request coefficients")));
  EXPECT_EQ(again.countLines(QStringLiteral("CONT")), 0) << "a watcher never sends a step";
}

// The program: --version and --help anywhere; without a display, or with
// one that does not answer, a reason and a failing exit, not a crash.
TEST(XbtviewProgram, AnswersWithoutADisplay) {
  const struct {
    QStringList args;
    const char* display;  // DISPLAY, or none
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--version"}, nullptr, 0, "xbtview (OxarXBT) ", ""},
      {{"--help"}, nullptr, 0, "Usage: xbtview [--host HOST] [--port N]", ""},
      {{}, nullptr, 1, "", "xbtview: no display is set (DISPLAY, WAYLAND_DISPLAY)"},
      {{}, ":97", 1, "", "xbtview: DISPLAY=:97 does not answer"},  // display 97 assumed unused, as the suite's program table does
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  for (const auto& c : cases) {
    QProcess p;
    QProcessEnvironment e = env;
    if (c.display) e.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    p.setProcessEnvironment(e);
    p.start(sondreltest::buildFile(QStringLiteral("bin/xbtview")), c.args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (c.args == QStringList{"--version"}) {
      EXPECT_EQ(out, plat::VersionLine(QStringLiteral("xbtview")) + QLatin1Char('\n'));
    }
    // What the case names begins the output; nothing named: nothing written.
    const auto begins = [](const QString& got, const char* want) { return *want ? got.startsWith(QLatin1String(want)) : got.isEmpty(); };
    EXPECT_TRUE(begins(out, c.out)) << c.args.join(' ').toStdString() << ": " << out.toStdString();
    EXPECT_TRUE(begins(err, c.err)) << c.args.join(' ').toStdString() << ": " << err.toStdString();
  }
}

}  // namespace
