// sondrel as a process: headless on a free port, the recorder simulator on
// a pseudo-terminal in the test's own serial device map, TCP clients on
// loopback. Time scale 0.2 (server and simulator alike).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ostrel/tests/dataline.h"
#include "sondrel/tests/drops.h"
#include "sondrel/tests/kit.h"
#include "sondrel/bandupeliolink.h"
#include "sondrel/instrument.h"

namespace {

using sondreltest::Body;
using sondreltest::Client;
using sondreltest::DataLinesTo;
using sondreltest::DropSteps;
using sondreltest::Received;
using sondreltest::ReceiveDrop;
using sondreltest::RunSteps;
using sondreltest::Frame;
using sondreltest::Layout;
using sondreltest::Recorder;
using sondreltest::Server;
using sondreltest::World;

constexpr double kScale = 0.2;


class SondrelProcess : public ::testing::Test {
 protected:
  void StartServer(const QString& program = {}, const QStringList& args = {QStringLiteral("--headless")}) {
    server_ = std::make_unique<Server>(world_, program);
    server_->start(args);
    ASSERT_TRUE(server_->waitServing()) << server_->errors().toStdString();
  }
  int Port() const { return server_->port(); }

  World world_{kScale};
  std::unique_ptr<Server> server_;
};

// ---------------------------------------------------------------------------
// Drops


TEST_F(SondrelProcess, WholeDropReachesEveryConnectedClient) {
  Recorder recorder(world_, {"--model", "pelio", "--insert-delay", "100"});
  ASSERT_TRUE(recorder.ready());
  // The DATA lines are in the headless log only when asked for.
  StartServer({}, {QStringLiteral("--headless"), QStringLiteral("--log-data")});
  Client a(Port()), b(Port());
  ASSERT_TRUE(a.Connected() && b.Connected());

  const double zmax = 20.0;
  RunSteps(a, recorder, DropSteps("T5", "T5", zmax));
  if (HasFatalFailure()) return;

  const int expected = DataLinesTo(zmax);
  const std::vector<Received> got = ReceiveDrop({&a, &b}, recorder, expected, 60000, 1000);
  const std::vector<std::string>& toA = got[0].frames;
  ASSERT_EQ(static_cast<int>(toA.size()), expected);
  EXPECT_EQ(got[1].frames, toA) << "every DATA line reaches every client, and only the DATA lines reach B";
  for (int i = 0; i < expected; ++i) {
    ASSERT_EQ(toA[i].substr(0, 4), "DATA") << toA[i];
    // "%4d%10.2f%10.3f%10.1f  0:mm:ss.sss\r\n"
    const std::string body = Body(toA[i]);
    ASSERT_GE(body.size(), 38u) << body;
    EXPECT_EQ(std::stoi(body.substr(0, 4)), i + 1);
    const double t = (i + 1) / 10.0;
    EXPECT_NEAR(std::stod(body.substr(4, 10)), 6.691 * t - 0.00225 * t * t, 0.006);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
  }
  // The drop's text stays with the library.
  a.Send("RQST", "Request data");
  const std::string data = a.ReadFrame();
  std::string joined;
  for (const std::string& f : toA) joined += Body(f);
  EXPECT_EQ(data, Frame("INFO", joined));
  // The log shows each DATA line once, for every client (id 0).
  EXPECT_EQ(server_->countLines("To Client 0: Message Head \"DATA\""), expected);
}

// While the holder's step waits on a recorder that has gone silent, another
// client's requests are answered at once: all three before the step's own
// answer comes.
TEST_F(SondrelProcess, RequestsAreAnsweredWhileAStepWaitsOnASilentRecorder) {
  Recorder recorder(world_, {"--model", "pelio", "--insert-delay", "100"});
  ASSERT_TRUE(recorder.ready());
  StartServer();
  Client holder(Port()), other(Port());
  RunSteps(holder, recorder, DropSteps("T5", "T5", 20.0, "Test for probe insertion"));
  if (HasFatalFailure()) return;

  bool ok = false;
  recorder.control("silent on", &ok);
  ASSERT_TRUE(ok);
  holder.Send("CONT", "Carry out prelaunch checks");
  ASSERT_TRUE(server_->waitLogLine("Message \"Carry out prelaunch checks\""));
  const struct {
    const char* request;
    std::string answer;
  } requests[] = {
      {"Configuration query", Frame("INFO", "PELIO T5 is set up")},
      {"Request Internal config", Frame("CONT", "Internal config setup, timestamp = sample")},
      {"Configuration query", Frame("INFO", "PELIO T5 is set up")},
  };
  for (const auto& r : requests) {
    other.Send("RQST", r.request);
    EXPECT_EQ(other.ReadFrame(), r.answer) << r.request;
    holder.Poll();
    ASSERT_EQ(holder.inbox, "") << "the step ended before the request was answered";
  }
  // The step goes on to its end: the recorder never answered.
  EXPECT_EQ(holder.ReadFrame(30000), Frame("CONT", "Fail prelaunch checks"));
  EXPECT_EQ(other.FramesFor(200), std::vector<std::string>{}) << "one answer each";
}

// A sondrel killed in the middle of a drop: a new one finds the recorder and
// runs a whole drop.
TEST_F(SondrelProcess, AfterAKillMidDropANewServerFindsTheRecorderAndDrops) {
  Recorder recorder(world_, {"--model", "pelio", "--insert-delay", "100"});
  ASSERT_TRUE(recorder.ready());
  StartServer();
  {
    Client c(Port());
    RunSteps(c, recorder, DropSteps("T5", "T5", 200.0));
    if (HasFatalFailure()) return;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(c.ReadFrame(10000).substr(0, 4), "DATA");
    server_->signal(SIGKILL);
    ASSERT_TRUE(server_->waitExit());
  }
  ASSERT_FALSE(recorder.hasEvent("drop-end")) << "killed in the middle of the drop";
  // The killed server's lock file stays; the new one makes it again when it
  // serves.
  ASSERT_TRUE(QFile::remove(server_->lockFile()));
  StartServer();
  Client c(Port());
  c.Send("CONT", "Hardware query");
  EXPECT_EQ(c.ReadFrame(30000), Frame("CONT", "PELIO hardware present"));
  const double zmax = 20.0;
  RunSteps(c, recorder, DropSteps("T5", "T5", zmax));
  if (HasFatalFailure()) return;
  std::vector<std::string> data;
  for (std::string f = c.ReadFrame(10000); !f.empty(); f = c.ReadFrame(recorder.hasEvent("drop-end") ? 1000 : 10000))
    data.push_back(f);
  ASSERT_EQ(static_cast<int>(data.size()), DataLinesTo(zmax));
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(std::stoi(Body(data[i]).substr(0, 4)), static_cast<int>(i) + 1);
}


// ---------------------------------------------------------------------------
// Heads, authority, shutdown

TEST_F(SondrelProcess, RequestsAndContinuationsInAnyCaseOtherHeadsUnknown) {
  StartServer();
  Client c(Port());
  const struct {
    const char* head;
    const char* body;
    std::string answer;
  } cases[] = {
      {"RQST", "Configuration query", Frame("INFO", "The system has not been configured")},
      {"rqst", "Configuration query", Frame("INFO", "The system has not been configured")},
      {"RqSt", "Request coefficients", Frame("INFO", "No coefficients available")},
      // The library's own answer to a continuation it does not know.
      {"CoNt", "Abracadabra", Frame("CONT", "Unknown Message")},
      // (The socket server itself refuses a frame with an empty body.)
      {"INFO", "status", "info0015\r\nUnknown Message"},
      {"ABCD", "anything", "abcd0015\r\nUnknown Message"},
      {"Data", "x", "data0015\r\nUnknown Message"},
  };
  for (const auto& k : cases) {
    c.Send(k.head, k.body);
    EXPECT_EQ(c.ReadFrame(), k.answer) << k.head;
  }
  EXPECT_EQ(c.FramesFor(500), std::vector<std::string>{}) << "one answer each";
  EXPECT_EQ(server_->countLines("From Client 1: Message Head \"INFO\", Message \"status\""), 1);
  EXPECT_TRUE(server_->waitLogLine("To Client 1: Message Head \"info\", Message \"Unknown Message\""));
  EXPECT_EQ(server_->countLines("To Client 1: Message Head \"info\", Message \"Unknown Message\""), 1);
}

TEST_F(SondrelProcess, ContinuationsNeedAuthorityRequestsDoNot) {
  StartServer();
  auto first = std::make_unique<Client>(Port());
  Client second(Port());
  first->Send("CONT", "Abracadabra");
  EXPECT_EQ(first->ReadFrame(), Frame("CONT", "Unknown Message"));
  second.Send("CONT", "Abracadabra");
  EXPECT_EQ(second.ReadFrame(), Frame("CONT", "No authority"));
  second.Send("RQST", "Configuration query");
  EXPECT_EQ(second.ReadFrame(), Frame("INFO", "The system has not been configured"));
  // The holder goes: the next continuation makes the second client the holder.
  first.reset();
  ASSERT_TRUE(sondreltest::PumpUntil([&] {
    second.Send("CONT", "Abracadabra");
    return second.ReadFrame() == Frame("CONT", "Unknown Message");
  }));
  Client third(Port());
  third.Send("CONT", "Abracadabra");
  EXPECT_EQ(third.ReadFrame(), Frame("CONT", "No authority"));
}

TEST_F(SondrelProcess, ContinuationAskingForShutdownEndsTheServer) {
  StartServer();
  Client holder(Port()), other(Port());
  ASSERT_TRUE(QFileInfo::exists(world_.lockFile(QStringLiteral("Sondrel.lck"))));
  holder.Send("CONT", "please SHUTDOWN now");
  EXPECT_EQ(holder.ReadFrame(), Frame("CONT", "About to shutdown"));
  EXPECT_EQ(other.ReadFrame(), Frame("CONT", "About to shutdown"));
  ASSERT_TRUE(server_->waitExit());
  EXPECT_EQ(server_->process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_->process().exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(world_.lockFile(QStringLiteral("Sondrel.lck"))));
  EXPECT_EQ(server_->errors(), QString()) << "no box, no complaint";
}

// Also while a step runs: the end waits for the library's call (bounded,
// CInstrument::kFinishMs) and drops what is queued behind it.
TEST_F(SondrelProcess, TerminationSignalActsAsExitAndRemovesTheLockFile) {
  Recorder recorder(world_, {"--model", "pelio"});
  ASSERT_TRUE(recorder.ready());
  bool ok = false;
  recorder.control("silent on", &ok);
  ASSERT_TRUE(ok);
  StartServer();
  Client c(Port());
  c.Send("CONT", "Hardware query");
  ASSERT_TRUE(server_->waitLogLine("Message \"Hardware query\""));
  c.Send("CONT", "Carry out preload checks");
  ASSERT_TRUE(server_->waitLogLine("Message \"Carry out preload checks\""));
  c.Poll();
  ASSERT_EQ(c.inbox, "") << "the hardware query still runs";
  server_->signal(SIGTERM);
  ASSERT_TRUE(server_->waitExit(CInstrument::kFinishMs + 5000));
  EXPECT_EQ(server_->process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_->process().exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(world_.lockFile(QStringLiteral("Sondrel.lck"))));
  EXPECT_EQ(server_->errors(), QString()) << "nothing left running";
}

// Whether the process catches this signal now (its handler is installed).
bool Catches(qint64 pid, int sig) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// The library's start waits two seconds for its device worker; a console
// request (SIGUSR1) in that time is answered once the server runs, never fatal.
TEST(SondrelStart, ConsoleSignalWhileStartingIsAnsweredLater) {
  World world(1.0);
  Server server(world);
  server.start();
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return Catches(server.pid(), SIGUSR1); }));
  ASSERT_FALSE(QFileInfo::exists(server.lockFile())) << "still starting";
  server.signal(SIGUSR1);
  ASSERT_TRUE(server.waitServing()) << server.errors().toStdString();
  EXPECT_TRUE(server.waitLogLine("Number of clients"));
  EXPECT_EQ(server.process().state(), QProcess::Running);
}

TEST(SondrelProgram, HelpNamesItsPort) {
  QProcess p;
  p.start(sondreltest::buildFile(QStringLiteral("bin/sondrel")), {"--help"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().contains("Sondrel serves its clients on TCP port 58295"));
}

// ---------------------------------------------------------------------------
// The internal client

TEST_F(SondrelProcess, AnswersForTheInternalClientNeverReachTheSocket) {
  StartServer();
  Client c(Port());
  const struct {
    const char* body;
    const char* answer;
  } cases[] = {
      {"Set Internal config, timestamp = process", "Internal config setup, timestamp = process"},
      {"Set Internal config, timestamp = bogus", "Fail internal config setup"},
      {"Set Internal config, timestamp = sample", "Internal config setup, timestamp = sample"},
  };
  for (const auto& k : cases) {
    c.Send("CONT", k.body);
    // The library answers the client and, for sondrel itself, client -1.
    EXPECT_EQ(c.ReadFrame(), Frame("CONT", k.answer));
    const QString internal = QStringLiteral("To Client -1: Message Head \"CONT\", Message \"%1\"").arg(k.answer);
    EXPECT_TRUE(server_->waitLogLine(internal));
  }
  EXPECT_EQ(c.FramesFor(500), std::vector<std::string>{});
  EXPECT_EQ(server_->countLines("To Client -1:"), 3);
}

// ---------------------------------------------------------------------------
// The recorder interface library missing, incomplete, or answering oddly

TEST_F(SondrelProcess, LibraryMissingShowsEachFailureOnceAndServesOn) {
  Layout layout({});
  StartServer(layout.program());
  Client c(Port());
  // The first reads (1000 ms, then every 200 ms): the load failure when the
  // document was made, then the read's own, once each.
  ASSERT_TRUE(sondreltest::PumpUntil([&] { return server_->countBoxes(CBanduPelioLink::kReadMissing) == 1; }));
  c.Send("INFO", "status");
  EXPECT_EQ(c.ReadFrame(), "info0015\r\nUnknown Message");
  for (const char* head : {"RQST", "CONT", "RQST"}) {
    c.Send(head, "Configuration query");
    ASSERT_TRUE(c.WaitServerRead());
  }
  c.Send("ABCD", "x");
  EXPECT_EQ(c.ReadFrame(), "abcd0015\r\nUnknown Message") << "requests and continuations are dropped";
  sondreltest::PumpUntil([] { return false; }, static_cast<int>(2000 * kScale));  // ten reads more
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kLoadFailed), 1);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kReadMissing), 1);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kRqstMissing), 1);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kContMissing), 1);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kInitMissing), 0);

  // The library arrives: the next operation loads and initialises it.
  ASSERT_TRUE(layout.installRecorderLibrary(sondreltest::buildFile(QStringLiteral("lib/libostrel.so"))));
  c.Send("RQST", "Configuration query");
  EXPECT_EQ(c.ReadFrame(), Frame("INFO", "The system has not been configured"));
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kLoadFailed), 1);
  EXPECT_EQ(server_->process().state(), QProcess::Running);
}

TEST_F(SondrelProcess, LibraryWithoutInitialisationIsUsedAllTheSame) {
  Layout layout(sondreltest::buildFile(QStringLiteral("sondrel/tests/recorderlib-noinit/libostrel.so")));
  StartServer(layout.program());
  Client c(Port());
  c.Send("RQST", "three");
  EXPECT_EQ(c.ReadFrame(), Frame("CONT", "first"));
  EXPECT_EQ(c.ReadFrame(), Frame("CONT", "second"));
  EXPECT_EQ(c.ReadFrame(), Frame("CONT", "third"));
  c.Send("RQST", "inits");
  EXPECT_EQ(c.ReadFrame(), Frame("INFO", "inits=0"));
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kInitMissing), 1);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kLoadFailed), 0);
  EXPECT_EQ(server_->countBoxes(CBanduPelioLink::kReadMissing), 0);
}

TEST_F(SondrelProcess, QueuedAnswersGoOutInOrderAndOverlongBodiesAsError) {
  Layout layout(sondreltest::buildFile(QStringLiteral("sondrel/tests/recorderlib/libostrel.so")));
  StartServer(layout.program());
  Client c(Port());
  // Three answers queued at once all go in one run of the read loop, in order.
  c.Send("RQST", "three");
  EXPECT_EQ(c.ReadFrame(), Frame("CONT", "first"));
  EXPECT_EQ(c.FramesFor(static_cast<int>(200 * kScale) / 2),
            (std::vector<std::string>{Frame("CONT", "second"), Frame("CONT", "third")}));
  // The length field holds 9998 at most.
  c.Send("RQST", "answer 9998");
  EXPECT_EQ(c.ReadFrame(), Frame("INFO", std::string(9998, 'x')));
  c.Send("RQST", "answer 9999");
  EXPECT_EQ(c.ReadFrame(), "INFO0005\r\nError");
  // The log shows the body that was to be sent (written after the send).
  EXPECT_TRUE(server_->waitLogLine(QStringLiteral("To Client 1: Message Head \"INFO\", Message \"%1\"").arg(QString(9999, 'x'))));
  // Initialised once, when the document was made.
  c.Send("CONT", "inits");
  EXPECT_EQ(c.ReadFrame(), Frame("INFO", "inits=1"));
  EXPECT_EQ(server_->errors(), QString());
}

}  // namespace
