// ARGOS rapid test mode as a user sets it: ticked in the Options dialog, then
// a record sent through a simulated WildCat is timed for 210 000 ms instead of
// the hours its latitude gives. corvane in this process; the process's time
// scale is set to 0.01 for this test (the WildCat's too), so the 3.5 minutes
// take 2.1 s.
#include <QCheckBox>
#include <QPushButton>
#include <QTime>

#include "corvane/tests/guikit.h"
#include "platform/timing.h"

namespace {

using corvanetest::CorvaneInProcess;
using loopclient::Frame;
using loopclient::PumpUntil;
using uidriver::Child;
using uidriver::ClickBox;

constexpr double kScale = 0.01;

// The scale of this process for one test.
struct ScaleForTest {
  explicit ScaleForTest(double scale) { plat::setTimeScale(scale); }
  ~ScaleForTest() { plat::setTimeScale(GuiWorld().timeScale()); }
};

// Real milliseconds from the first "command start" to the next "command
// stop" in the WildCat's frames file; -1 when they are not there.
qint64 startToStop(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  qint64 start = -1;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromLatin1(raw);
    const qint64 at = QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
    if (line.mid(13) == QStringLiteral("command start") && start < 0) start = at;
    if (line.mid(13) == QStringLiteral("command stop") && start >= 0) return at >= start ? at - start : at - start + 86400000;
  }
  return -1;
}

TEST_F(CorvaneInProcess, RapidTestModeTimesEveryRecordFor210Seconds) {
  const ScaleForTest scale(kScale);
  const QString frames = GuiWorld().path(QStringLiteral("rapid-frames.txt"));
  oxartest::SimProcess wildcat(GuiWorld(), QStringLiteral("wildcat"),
                               {"--port", "COM1", "--frames", frames, "--time-scale", QString::number(kScale)});
  ASSERT_TRUE(wildcat.ready());
  options({[&](COptions* dlg) {
    ClickBox(Child<QCheckBox>(dlg, "1007"));
    Child<QPushButton>(dlg, "1")->click();
  }});
  ASSERT_EQ(Doc()->m_bRapidTest, 1);

  loopclient::Client client(port_);
  ASSERT_TRUE(client.Connected());
  const auto ask = [&](const std::string& body, const std::string& answer) {
    ASSERT_TRUE(client.Send("CONT", body));
    ASSERT_EQ(client.ReadFrame(), Frame("CONT", answer));
  };
  ask("Configure ARGOS", "ARGOS is set up");
  // At the equator with the default period: 5 400 000 ms without rapid test.
  ask("Load\r\n3\r\nR\r\n00 00.000N\r\n0123456789", "Added to queue");
  ask("Transmit current", "Transmit in progress");
  bool finished = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::string frame = client.ReadFrame(50);
        finished = finished || frame.find("Transmit finished:\r\nR") != std::string::npos;
        return finished;
      },
      20000));
  ASSERT_TRUE(wildcat.waitEvent(QStringLiteral("command stop")));
  const qint64 measured = startToStop(frames);
  // Never early; late by a generous margin for a loaded machine, and far
  // from the 54 s this record would take without rapid test mode.
  EXPECT_GE(measured, 2100 - 5);
  EXPECT_LE(measured, 2 * 2100);
}

}  // namespace
