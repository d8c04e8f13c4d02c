// Several simulators side by side, their control socket, and their clean end.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSet>
#include <signal.h>

#include "simtest.h"

using namespace devsimtest;

TEST(Processes, SeveralSimulatorsShareTheMapAndLeaveNothingBehind) {
  Scratch scratch;
  std::vector<std::unique_ptr<Sim>> sims;
  const QStringList kinds = {"recorder", "recorder", "iridium", "wildcat"};
  for (const QString& kind : kinds) sims.push_back(std::make_unique<Sim>(scratch, QStringList{kind}));
  QSet<QString> ports, values;
  for (const auto& s : sims) {
    ASSERT_TRUE(s->ready());
    ports.insert(s->port());
    values.insert(s->field("value"));
  }
  EXPECT_EQ(ports, QSet<QString>({"COM33", "COM34", "COM1", "COM2"}));
  EXPECT_EQ(values, QSet<QString>({"\\Device\\USBSER000", "\\Device\\USBSER001", "\\Device\\Serial0",
                                   "\\Device\\Serial1"}));
  EXPECT_EQ(scratch.mapLines().size(), 4);
  // Every one answers on its own port.
  for (const auto& s : sims) {
    Port p;
    ASSERT_TRUE(p.open(s->port(), s->port() == "COM2" ? "4800,N,8,1" : "19200,N,8,1"));
  }
  // A port name that is taken is refused.
  Sim taken(scratch, {"iridium", "--port", "COM1"});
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
  EXPECT_TRUE(scratch.mapLines().isEmpty()) << scratch.mapLines().join('\n').toStdString();
}

TEST(Processes, ControlSocketAndExplicitNames) {
  Scratch scratch;
  const QString socket = scratch.path("ctl.sock");
  Sim sim(scratch, {"recorder", "--port", "com7", "--value-name", "\\Device\\USBSER042", "--control", socket,
                    "--no-stdin"});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(sim.port(), "COM7");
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
  EXPECT_TRUE(scratch.mapLines().isEmpty());
  EXPECT_FALSE(QFile::exists(socket));
}
