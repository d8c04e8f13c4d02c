// The screenshot of xbtview for people to look at: a drop coming in
// through sondrel beside the drop before it, kept fainter, as the window
// shows them under a virtual X server. Run by xbtview/screenshots.sh with
// XBTVIEW_SHOTS_DIR naming the folder for the PNG file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>

#include "viewerkit.h"
#include "xbtview/viewerwindow.h"

namespace {

using xbtviewtest::LiveWorld;
using xbtviewtest::PumpUntil;

// A second ocean for the second drop: a shallower, cooler mixed layer.
QString writeOcean(LiveWorld& live) {
  const QString path = live.world().path(QStringLiteral("ocean2.txt"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("0 22.8\n25 22.6\n40 21.0\n70 17.2\n110 14.6\n160 13.1\n250 11.4\n400 9.2\n");
  return path;
}

TEST(Shots, LiveDropBesideAKeptOne) {
  LiveWorld live;
  std::string why;
  ASSERT_TRUE(live.up(&why)) << why;
  xbtview::ViewerWindow window(QStringLiteral("127.0.0.1"), static_cast<quint16>(live.port()), 5);
  window.resize(820, 640);
  window.show();
  window.start();
  ASSERT_TRUE(PumpUntil([&] { return window.link().state() == xbtclient::AsyncLink::State::Connected; }, 20000))
      << window.connectionText().toStdString();

  auto first = live.startDrop(200);
  ASSERT_TRUE(PumpUntil([&] { return first->state() == QProcess::NotRunning; }, 120000));
  ASSERT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
  bool ok = false;
  live.recorder().control("profile " + writeOcean(live), &ok);
  ASSERT_TRUE(ok);
  auto second = live.startDrop(200);
  // Caught in the middle of its fall.
  ASSERT_TRUE(PumpUntil([&] {
    const xbtview::Drop* d = window.drops().current();
    return !window.drops().kept().empty() && d && !d->rows.empty() && d->rows.back().depth > 130;
  }, 120000));
  PumpUntil([] { return false; }, 300);  // let the server draw it
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const QString path = QDir(qEnvironmentVariable("XBTVIEW_SHOTS_DIR")).filePath(QStringLiteral("xbtview-live.png"));
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
  std::printf("screenshot %s\n", qPrintable(path));
  PumpUntil([&] { return second->state() == QProcess::NotRunning; }, 120000);
}

}  // namespace
