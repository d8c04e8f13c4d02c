#pragma once
// ARGOS rapid test mode as a user sets it: ticked in the Options dialog, then
// a record sent through a simulated WildCat is timed for 210 000 ms instead of
// the hours its latitude gives. corvane runs in the test process; the
// process's time scale (and the WildCat's) is set for the test, so the
// same steps run time-scaled among the in-process tests and at real time in
// a test program of their own.
#include <QCheckBox>
#include <QPushButton>
#include <QTime>

#include "corvane/tests/guikit.h"
#include "platform/timing.h"

namespace corvanetest {

class RapidTestMode : public CorvaneInProcess {
 protected:
  void TearDown() override {
    plat::setTimeScale(GuiWorld().timeScale());
    CorvaneInProcess::TearDown();
  }

  // Real milliseconds from the first "command start" to the next "command
  // stop" in the WildCat's frames file; -1 when they are not there.
  static qint64 startToStop(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qint64 start = -1;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = QString::fromLatin1(raw);
      const qint64 at = QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
      if (line.mid(13) == QStringLiteral("command start") && start < 0) start = at;
      if (line.mid(13) == QStringLiteral("command stop") && start >= 0)
        return at >= start ? at - start : at - start + 86400000;
    }
    return -1;
  }

  // One record at the equator, through a WildCat at `scale`: the transmit
  // lasts 210 000 ms of the scale, never less, and far less than the
  // 5 400 000 ms the latitude gives without rapid test mode.
  void oneRecordLasts210Seconds(double scale) {
    plat::setTimeScale(scale);
    const QString frames = GuiWorld().path(QStringLiteral("rapid-frames.txt"));
    oxartest::SimProcess wildcat(GuiWorld(), QStringLiteral("wildcat"),
                                 {"--port", "COM1", "--frames", frames, "--time-scale", QString::number(scale)});
    ASSERT_TRUE(wildcat.ready());
    options({[&](COptions* dlg) {
      uidriver::ClickBox(uidriver::Child<QCheckBox>(dlg, "1007"));
      uidriver::Child<QPushButton>(dlg, "1")->click();
    }});
    ASSERT_EQ(Doc()->m_bRapidTest, 1);

    loopclient::Client client(port_);
    ASSERT_TRUE(client.Connected());
    const auto ask = [&](const std::string& body, const std::string& answer) {
      ASSERT_TRUE(client.Send("CONT", body));
      ASSERT_EQ(client.ReadFrame(), loopclient::Frame("CONT", answer));
    };
    ask("Configure ARGOS", "ARGOS is set up");
    ask("Load\r\n3\r\nR\r\n00 00.000N\r\n0123456789", "Added to queue");
    ask("Transmit current", "Transmit in progress");
    const qint64 expected = qRound64(210000 * scale);
    bool finished = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
          const std::string frame = client.ReadFrame(50);
          finished = finished || frame.find("Transmit finished:\r\nR") != std::string::npos;
          return finished;
        },
        static_cast<int>(3 * expected + 20000)));
    ASSERT_TRUE(wildcat.waitEvent(QStringLiteral("command stop")));
    const qint64 measured = startToStop(frames);
    // Never early; late by a generous margin for a loaded machine.
    EXPECT_GE(measured, expected - 5);
    EXPECT_LE(measured, 2 * expected);
  }
};

}  // namespace corvanetest
