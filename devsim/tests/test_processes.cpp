// Several simulators side by side, their control socket, and their clean end.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSet>
#include <QThread>
#include <signal.h>

#include "simtest.h"

using namespace devsimtest;

TEST(Processes, SeveralSimulatorsShareTheMapAndLeaveNothingBehind) {
  SimWorld world;
  std::vector<std::unique_ptr<SimProcess>> sims;
  const QStringList kinds = {"recorder", "recorder", "iridium", "wildcat"};
  for (const QString& kind : kinds) sims.push_back(std::make_unique<SimProcess>(world, kind, QStringList{}));
  QSet<QString> ports, values;
  for (const auto& s : sims) {
    ASSERT_TRUE(s->ready());
    ports.insert(s->field("port"));
    values.insert(s->field("value"));
  }
  EXPECT_EQ(ports, QSet<QString>({"COM33", "COM34", "COM1", "COM2"}));
  EXPECT_EQ(values, QSet<QString>({"\\Device\\USBSER000", "\\Device\\USBSER001", "\\Device\\Serial0",
                                   "\\Device\\Serial1"}));
  EXPECT_EQ(mapLines(world).size(), 4);
  // Every one answers on its own port.
  for (const auto& s : sims) {
    Port p;
    ASSERT_TRUE(p.open(s->field("port"), s->field("port") == "COM2" ? "4800,N,8,1" : "19200,N,8,1"));
  }
  // A port name that is taken is refused.
  SimProcess taken(world, "iridium", {"--port", "COM1"});
  EXPECT_FALSE(taken.ready());
  EXPECT_EQ(taken.process().exitCode(), 1);

  // SIGTERM (and SIGINT) end them cleanly and take their entries along.
  for (size_t i = 0; i < sims.size(); ++i) {
    if (i == 1) {
      ::kill(static_cast<pid_t>(sims[i]->process().processId()), SIGINT);
      ASSERT_TRUE(sims[i]->process().waitForFinished(5000));
      EXPECT_EQ(sims[i]->process().exitCode(), 0);
    } else {
      EXPECT_EQ(sims[i]->stop(), 0);
    }
  }
  EXPECT_TRUE(mapLines(world).isEmpty()) << mapLines(world).join('\n').toStdString();
}

TEST(Processes, ControlSocketAndExplicitNames) {
  SimWorld world;
  const QString socket = world.path("ctl.sock");
  SimProcess sim(world, "recorder", {"--port", "com7", "--value-name", "\\Device\\USBSER042", "--control", socket,
                    "--no-stdin"});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.field("port"), "COM7");
  EXPECT_EQ(sim.field("value"), "\\Device\\USBSER042");
  EXPECT_EQ(sim.field("control"), socket);
  QLocalSocket client;
  client.connectToServer(socket);
  ASSERT_TRUE(client.waitForConnected(2000));
  auto ask = [&](const QByteArray& line) {
    client.write(line + "\n");
    client.waitForBytesWritten(1000);
    QByteArray got;
    while (!got.endsWith("ok\n") && !got.contains("error ") && client.waitForReadyRead(2000)) got += client.readAll();
    return got;
  };
  EXPECT_EQ(ask("serial 321"), "serial 321\nok\n");
  EXPECT_EQ(ask("prelaunch maybe"), "error prelaunch takes auto, pass, fail\n");
  Port p;
  ASSERT_TRUE(p.open("COM7"));
  p.write("hs\r");
  EXPECT_EQ(p.readUntil("?"), "321\r\n?");
  EXPECT_EQ(ask("quit"), "ok\n");
  ASSERT_TRUE(sim.process().waitForFinished(5000));
  EXPECT_EQ(sim.process().exitCode(), 0);
  EXPECT_TRUE(mapLines(world).isEmpty());
  EXPECT_FALSE(QFile::exists(socket));
}

// A simulator whose parent dies (a crashed test, a killed script) ends too
// and takes its entry along.
TEST(Processes, EndsWithItsParent) {
  SimWorld world;
  QProcess shell;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OXAR_SERIAL_MAP", world.serialMap());
  env.insert("OXAR_SYSFS_ROOT", world.path("sys"));
  shell.setProcessEnvironment(env);
  shell.start("/bin/sh", {"-c", QString("'%1' wildcat </dev/null & wait").arg(DEVSIM_PROGRAM)});
  QByteArray out;
  while (!out.contains(" ready ") && shell.waitForReadyRead(5000)) out += shell.readAllStandardOutput();
  ASSERT_TRUE(out.contains(" ready "));
  ASSERT_EQ(mapLines(world).size(), 1);
  ::kill(static_cast<pid_t>(shell.processId()), SIGKILL);
  shell.waitForFinished(2000);
  for (int i = 0; i < 100 && !mapLines(world).isEmpty(); ++i) QThread::msleep(20);
  EXPECT_TRUE(mapLines(world).isEmpty());
}
