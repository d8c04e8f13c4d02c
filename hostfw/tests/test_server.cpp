// The framework as a real process: hostfw_testserver, headless, driven by
// TCP clients on loopback. Its log comes out on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTime>
#include <functional>

#include "testkit.h"

namespace {

using hostfwtest::Ask;
using hostfwtest::Client;
using hostfwtest::EndCleanly;
using hostfwtest::Frame;
using hostfwtest::TestServer;

// The server listens once its lock file is there.
void StartServing(TestServer& s) {
  s.start();
  ASSERT_TRUE(s.waitServing()) << s.errors().toStdString();
}

// ---------------------------------------------------------------------------
// Start-up and end

TEST(ServerStart, ServesAfterTheStartChainAndEndsOnSigterm) {
  TestServer s(QStringLiteral("sondrel"), 1.0);  // the real 800 ms start
  QElapsedTimer clock;
  clock.start();
  s.start();
  ASSERT_TRUE(s.waitServing());
  EXPECT_GE(clock.elapsed(), 800);  // timer 1031, then the status poll

  // An empty lock file, open to every local user (its access is opened
  // right after it is made, so the wait may see it a moment before).
  const QFileInfo lock(s.lockFile());
  EXPECT_EQ(lock.size(), 0);
  struct stat st{};
  EXPECT_TRUE(hostfwtest::PumpUntil([&] {
    return stat(QFile::encodeName(s.lockFile()).constData(), &st) == 0 && (st.st_mode & 0777) == 0666u;
  })) << std::oct << (st.st_mode & 0777);

  Client c(s.port());
  EXPECT_EQ(Ask(c, "SERV", "Get Host Program"), "SERV0023\r\nHost Program:Hostfwtest");
  EXPECT_EQ(Ask(c, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  const QStringList expected{QStringLiteral("From Client 1: Message Head \"RQST\", Message \"hello\""),
                            QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to hello\"")};
  EXPECT_EQ(s.linesUpTo(expected), expected);
  EXPECT_EQ(s.lines().value(0), QStringLiteral("listening on port %1").arg(s.port()));
  EndCleanly(s);
  EXPECT_FALSE(QFileInfo::exists(s.lockFile()));  // the recorder server's Exit removes it
}

// A port another process holds. Headless (a service) the start fails: a
// line on standard error, exit code 1, and the lock file as it was. With a
// display a second copy closes itself without a word and empties the lock
// file, which stays: the first copy's users rely on both.
struct TakenPortCase {
  const char* name;
  bool ourServer;  // the port is held by a server of ours, else a plain listener
  bool headless;
};

class TakenPort : public ::testing::TestWithParam<TakenPortCase> {};

TEST_P(TakenPort, HeadlessFailsLoudlyAndAWindowedCopyClosesQuietly) {
  const TakenPortCase& c = GetParam();
  TestServer first;
  QTcpServer listener;
  int port = 0;
  if (c.ourServer) {
    StartServing(first);
    QFile lock(first.lockFile());
    ASSERT_TRUE(lock.open(QIODevice::Append));
    lock.write("stale");
    port = first.port();
  } else {
    ASSERT_TRUE(listener.listen(QHostAddress::Any, 0));
    port = listener.serverPort();
  }
  TestServer second(QStringLiteral("sondrel"), first);
  second.start(c.headless ? QStringList{QStringLiteral("--headless")} : QStringList{}, port);
  ASSERT_TRUE(second.waitExit());
  EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
  if (c.headless) {
    const QString text = QStringLiteral("cannot listen on port %1: it is in use").arg(port);
    EXPECT_EQ(second.process().exitCode(), 1);
    EXPECT_TRUE(second.errors().startsWith(QStringLiteral("Hostfwtest: ") + text)) << second.errors().toStdString();
    ASSERT_EQ(second.lines().size(), 1);
    EXPECT_TRUE(second.lines()[0].startsWith(text));
    EXPECT_TRUE(second.rawLines()[0].contains(QStringLiteral("Z error: "))) << second.rawLines()[0].toStdString();
  } else {
    EXPECT_EQ(second.process().exitCode(), 0);
    // No message (Qt's own notes of the offscreen display aside).
    EXPECT_FALSE(second.errors().contains(QStringLiteral("Hostfwtest: "))) << second.errors().toStdString();
    EXPECT_TRUE(second.lines().isEmpty());
  }
  if (c.ourServer) {
    // Emptied by a windowed copy and left in place; untouched by a headless one.
    ASSERT_TRUE(QFileInfo::exists(first.lockFile()));
    EXPECT_EQ(QFileInfo(first.lockFile()).size(), c.headless ? 5 : 0);
    Client client(first.port());
    EXPECT_EQ(Ask(client, "RQST", "still there"), Frame("RQST", "Answer to still there"));
    EndCleanly(first);
  } else {
    EXPECT_EQ(QFileInfo::exists(second.lockFile()), !c.headless);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenPort,
                         ::testing::Values(TakenPortCase{"HeadlessOurServer", true, true},
                                           TakenPortCase{"HeadlessPlainListener", false, true},
                                           TakenPortCase{"WindowedOurServer", true, false}),
                         [](const ::testing::TestParamInfo<TakenPortCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The lock file in a common folder other users may share

// What a file looks like to its owner: kept whole means all of it unchanged.
struct FileState {
  mode_t mode = 0;
  uid_t uid = 0;
  nlink_t links = 0;
  QByteArray content;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const QString& path) {
  FileState f;
  struct stat st{};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return f;
  f = {st.st_mode, st.st_uid, st.st_nlink, {}};
  QFile file(path);
  if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly)) f.content = file.readAll();
  return f;
}

// A file of root's that nobody else may write: what an attack is after.
QString Victim(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("keep me");
  f.close();
  ::chmod(QFile::encodeName(path).constData(), 0600);
  return path;
}

void MakeFolder(const QString& path, mode_t mode) {
  ASSERT_TRUE(QDir().mkpath(path));
  ::chmod(QFile::encodeName(path).constData(), mode);
}

bool Link(const QString& target, const QString& name, bool symbolic) {
  const QByteArray t = QFile::encodeName(target), n = QFile::encodeName(name);
  return (symbolic ? ::symlink(t.constData(), n.constData()) : ::link(t.constData(), n.constData())) == 0;
}

// A server that serves: the first frame is answered.
bool Answers(TestServer& s) {
  std::unique_ptr<Client> c;
  return hostfwtest::PumpUntil([&] {
           c = std::make_unique<Client>(s.port());
           return c->Connected();
         }) &&
         Ask(*c, "RQST", "x") == Frame("RQST", "Answer to x");
}

struct LockCase {
  const char* name;
  // Puts things in place below the test's folder (its common folder is
  // root/common) and gives the file that must stay as it is (or nothing).
  std::function<QString(const TestServer& s, const QString& root, const QString& lockFile)> arrange;
  const char* stderrPart;  // null: nothing on standard error
  bool asNobody;           // the server runs as the user nobody
  bool ownLockFile;        // the server makes and removes a lock file of its own
  bool startFails = false; // refused: headless, the server does not start (exit code 1)
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockFileTable : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockFileTable, NothingOnThePathIsFollowedOrTakenOver) {
  const LockCase& c = GetParam();
  if (c.asNobody && ::geteuid() != 0) GTEST_SKIP() << "runs a server as another user: needs root";
  TestServer s;
  ::chmod(QFile::encodeName(s.root()).constData(), 0755);
  const QString lock = s.lockFile();
  const QString lockFolder = QFileInfo(lock).path();
  const QString victim = c.arrange(s, s.root(), lock);
  const FileState before = StateOf(victim);
  if (!victim.isEmpty()) {
    ASSERT_NE(before.links, 0u);
  }

  if (c.asNobody) s.runAsNobody();
  s.start();
  if (c.startFails) {
    // Listening already, it gives up: the lock file cannot say it runs.
    ASSERT_TRUE(s.waitExit());
    EXPECT_EQ(s.process().exitCode(), 1);
    EXPECT_TRUE(s.errors().contains(QString::fromLatin1(c.stderrPart))) << s.errors().toStdString();
    EXPECT_EQ(s.countLines(QString::fromLatin1(c.stderrPart)), 1) << "and in the log";
    EXPECT_TRUE(s.errors().contains(QStringLiteral("Hostfwtest: not started: no lock file\n")));
    if (!victim.isEmpty()) {
      EXPECT_TRUE(StateOf(victim) == before) << victim.toStdString();
    }
    return;
  }
  ASSERT_TRUE(Answers(s)) << s.errors().toStdString();
  // Until the server has dealt with its lock file.
  ASSERT_TRUE(hostfwtest::PumpUntil([&] {
    return s.countLines(QStringLiteral("Lock file not made: ")) + s.countLines(QStringLiteral("is the lock file of another user")) > 0 ||
           (c.ownLockFile && QFileInfo::exists(lock));
  }));
  if (c.ownLockFile) {
    EXPECT_EQ(StateOf(lock).uid, c.asNobody ? 65534u : 0u);
  }
  const QByteArray err = EndCleanly(s);
  if (c.stderrPart) {
    EXPECT_TRUE(err.contains(c.stderrPart)) << err.toStdString();
    EXPECT_EQ(s.countLines(QString::fromLatin1(c.stderrPart)), 1) << "and in the log";
  } else {
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  }
  if (c.ownLockFile) {
    EXPECT_FALSE(QFileInfo::exists(lock)) << "its own lock file goes at the end";
  }
  if (!victim.isEmpty()) {
    EXPECT_TRUE(StateOf(victim) == before) << victim.toStdString();
  }
}

const LockCase kLockCases[] = {
    {"LinkForAFolder",
     [](const TestServer&, const QString& root, const QString&) {
       MakeFolder(root + "/common/Oxar", 0755);
       MakeFolder(root + "/elsewhere", 0700);
       Link(root + "/elsewhere", root + "/common/Oxar/OxarXBT", true);
       return Victim(root + "/elsewhere/Hostfwtest.lck");
     },
     "OxarXBT is not a folder", false, false, true},
    {"LinkForTheLockFile",
     [](const TestServer&, const QString& root, const QString& lock) {
       MakeFolder(QFileInfo(lock).path(), 0755);
       Link(Victim(root + "/victim"), lock, true);
       return root + "/victim";
     },
     "Hostfwtest.lck is a symbolic link", false, false, true},
    {"HardLinkForTheLockFile",
     [](const TestServer&, const QString& root, const QString& lock) {
       MakeFolder(QFileInfo(lock).path(), 0755);
       Link(Victim(root + "/victim"), lock, false);
       return root + "/victim";
     },
     "Hostfwtest.lck has 2 links", false, false, true},
    {"FifoForTheLockFile",
     [](const TestServer&, const QString&, const QString& lock) {
       MakeFolder(QFileInfo(lock).path(), 0755);
       ::mkfifo(QFile::encodeName(lock).constData(), 0600);
       return lock;
     },
     "Hostfwtest.lck is not a regular file", false, false, true},
    {"FolderForTheLockFile",
     [](const TestServer&, const QString&, const QString& lock) {
       MakeFolder(lock, 0700);
       return lock;
     },
     "Hostfwtest.lck is not a regular file", false, false, true},
    {"FolderWritableByEveryoneWithoutStickyBit",
     [](const TestServer&, const QString& root, const QString& lock) {
       MakeFolder(QFileInfo(lock).path(), 0755);
       MakeFolder(root + "/common/Oxar", 0777);
       return Victim(lock);
     },
     "/common/Oxar may be written by every user and has no sticky bit", false, false, true},
    // Folders made by root's server in a shared common folder serve every
    // user: nobody's server makes and removes its own lock file there.
    {"AnotherUserInFoldersRootMade",
     [](const TestServer& s, const QString& root, const QString&) {
       MakeFolder(root + "/common", 01777);
       MakeFolder(root + "/config", 01777);
       TestServer first(QStringLiteral("sondrel"), s);
       first.start({QStringLiteral("--headless")}, 0);
       EXPECT_TRUE(first.waitServing());
       first.signal(SIGTERM);
       EXPECT_TRUE(first.waitExit());
       return QString();
     },
     nullptr, true, true},
    // Root's lock file is left (the transmitter's Exit keeps it): nobody's
    // server may neither take it over nor remove it, and says so at the end.
    {"AnotherUsersServerStopping",
     [](const TestServer& s, const QString& root, const QString& lock) {
       MakeFolder(root + "/common", 01777);
       MakeFolder(root + "/config", 01777);
       TestServer first(QStringLiteral("corvane"), s);
       first.start({QStringLiteral("--headless")}, 0);
       EXPECT_TRUE(first.waitServing());
       first.signal(SIGTERM);
       EXPECT_TRUE(first.waitExit());
       return lock;
     },
     "Hostfwtest.lck not removed: it is the lock file of another user (uid 0)", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LockFileTable, ::testing::ValuesIn(kLockCases),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// The reader of the headless log stops reading (a pipe nobody drains): the
// server answers all the same, drops log lines once its queue is full, says
// how many when the reader is back, and at the end writes what is queued.
TEST(ServerLog, AStalledLogReaderNeverHoldsTheServerUp) {
  TestServer s;
  const QByteArray fifo = QFile::encodeName(s.root() + QStringLiteral("/stdout"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // read only at the end
  ASSERT_GE(reader, 0);
  s.process().setStandardOutputFile(QString::fromLocal8Bit(fifo));
  StartServing(s);

  // Each round logs two lines of 9 kB: 80 rounds are far more than the pipe
  // and the server's queue hold together.
  Client c(s.port());
  const std::string body(9000, 'x');
  for (int i = 0; i < 80; ++i) ASSERT_EQ(Ask(c, "RQST", body), Frame("RQST", "Answer to " + body)) << i;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Ask(c, "SERV", "Get Host Program"), "SERV0023\r\nHost Program:Hostfwtest");
  EXPECT_EQ(Ask(c, "RQST", "still"), Frame("RQST", "Answer to still"));
  ::testing::Test::RecordProperty("stalled_round_trips_us", static_cast<int>(clock.nsecsElapsed() / 1000));

  // The reader comes back: the count of the lines dropped comes out once the
  // queue is written.
  QByteArray got;
  const auto readUntil = [&](const QByteArray& part) {
    return hostfwtest::PumpUntil([&] {
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, n);
      return got.contains(part);
    });
  };
  ASSERT_TRUE(readUntil(" log lines dropped (output stalled)\n"));
  // Lines queued just before a clean end all come out.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Ask(c, "RQST", "last " + std::to_string(i)), Frame("RQST", "Answer to last " + std::to_string(i)));
  EndCleanly(s);
  ASSERT_TRUE(readUntil("Answer to last 19\"\n"));
  ::close(reader);
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(got.contains("To Client 1: Message Head \"RQST\", Message \"Answer to last " + QByteArray::number(i) + "\"\n")) << i;
  const QRegularExpression note(QStringLiteral("\\.\\.\\. (\\d+) log lines dropped \\(output stalled\\)"));
  const auto m = note.match(QString::fromLatin1(got));
  ASSERT_TRUE(m.hasMatch());
  EXPECT_GT(m.captured(1).toInt(), 0);
}

TEST(ServerLog, ALogReaderThatGoesAwayDoesNotEndTheServer) {
  TestServer s;
  const QByteArray fifo = QFile::encodeName(s.root() + QStringLiteral("/stdout"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  s.process().setStandardOutputFile(QString::fromLocal8Bit(fifo));
  StartServing(s);
  ::close(reader);  // every later log line meets a pipe without a reader

  Client c(s.port());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Ask(c, "RQST", "after " + std::to_string(i)), Frame("RQST", "Answer to after " + std::to_string(i))) << i;
  EXPECT_EQ(Ask(c, "SERV", "Get Host Program"), "SERV0023\r\nHost Program:Hostfwtest");
  EndCleanly(s);
}

struct CommandLineCase {
  const char* name;
  QStringList args;
  int exitCode;
  const char* stdoutPart;
  const char* stderrPart;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, HelpAndMistakes) {
  const CommandLineCase& c = GetParam();
  QProcess p;
  p.start(QStringLiteral(HOSTFW_TESTSERVER), c.args);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), c.exitCode);
  EXPECT_TRUE(p.readAllStandardOutput().contains(c.stdoutPart));
  EXPECT_TRUE(p.readAllStandardError().contains(c.stderrPart));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(CommandLineCase{"Help", {QStringLiteral("--help")}, 0, "--port N", ""},
                      CommandLineCase{"BadPort", {QStringLiteral("--port"), QStringLiteral("x")}, 2, "", "not a port number: x"},
                      CommandLineCase{"NoPort", {QStringLiteral("--port")}, 2, "", "--port needs a port number"},
                      CommandLineCase{"Unknown", {QStringLiteral("--bogus")}, 2, "", "unknown argument: --bogus"},
                      CommandLineCase{"Version", {QStringLiteral("-V")}, 0, "hostfwtest (OxarXBT) ", ""},
                      CommandLineCase{"BadAddress", {QStringLiteral("--listen"), QStringLiteral("10.0.0.300")}, 2, "",
                                      "not an IPv4 or IPv6 address: 10.0.0.300"},
                      CommandLineCase{"NoAddress", {QStringLiteral("--listen")}, 2, "", "--listen needs an address"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The program and the platform libraries alone, without the socket server
// library beside them.
class MissingLibrary : public ::testing::TestWithParam<bool> {};

TEST_P(MissingLibrary, EndsTheStartSilentlyUnlessVerbose) {
  const bool verbose = GetParam();
  QTemporaryDir tree;
  ASSERT_TRUE(QDir().mkpath(tree.path() + QStringLiteral("/bin")));
  ASSERT_TRUE(QDir().mkpath(tree.path() + QStringLiteral("/lib")));
  const QString program = tree.path() + QStringLiteral("/bin/hostfw_testserver");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HOSTFW_TESTSERVER), program));
  // Every library of the build but the socket server's.
  const QDir libs(QStringLiteral(OXAR_BUILD_LIBDIR));
  for (const QString& lib : libs.entryList({QStringLiteral("*.so")}, QDir::Files)) {
    if (lib == QLatin1String("libmesorb.so")) continue;
    ASSERT_TRUE(QFile::copy(libs.filePath(lib), tree.path() + QStringLiteral("/lib/") + lib));
  }

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), tree.path() + QStringLiteral("/common"));
  p.setProcessEnvironment(env);
  QStringList args{QStringLiteral("--headless"), QStringLiteral("--port"), QString::number(hostfwtest::FreePort())};
  if (verbose) args << QStringLiteral("--verbose");
  p.start(program, args);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
  const QByteArray err = p.readAllStandardError();
  if (verbose) {
    EXPECT_TRUE(err.contains("debug: LoadLibrary Error (Mesorb.dll) ( ")) << err.toStdString();
    EXPECT_TRUE(err.contains("libmesorb.so")) << err.toStdString();
  } else {
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(tree.path() + QStringLiteral("/common/Oxar/OxarXBT/Hostfwtest.lck")));
}

INSTANTIATE_TEST_SUITE_P(Verbose, MissingLibrary, ::testing::Bool());

// ---------------------------------------------------------------------------
// Dispatch

TEST(Dispatch, AuthorityPassesOnOnlyWhenTheHolderHasGone) {
  TestServer s;
  StartServing(s);
  Client one(s.port());
  EXPECT_EQ(Ask(one, "CONT", "first"), Frame("CONT", "Answer to first"));  // client 1 takes authority
  Client two(s.port());
  EXPECT_EQ(Ask(two, "CONT", "second"), Frame("CONT", "No authority"));
  EXPECT_EQ(Ask(two, "RQST", "question"), Frame("RQST", "Answer to question"));  // requests need none
  EXPECT_EQ(s.countLines(QStringLiteral("Answer to second")), 0);              // never reached the instrument

  one.Close();
  // Until the server has seen the holder go.
  ASSERT_TRUE(hostfwtest::PumpUntil([&] {
    s.signal(SIGUSR1);
    return s.waitLogLine(QStringLiteral("Number of clients =     1"), 200);
  }));
  EXPECT_EQ(Ask(two, "cont", "third"), Frame("cont", "Answer to third"));  // any case
  Client three(s.port());
  EXPECT_EQ(Ask(three, "CONT", "fourth"), Frame("CONT", "No authority"));
  EndCleanly(s);
}

TEST(Dispatch, ExitWithoutAuthorityIsRefusedToEveryClient) {
  TestServer s;
  StartServing(s);
  Client one(s.port());
  EXPECT_EQ(Ask(one, "CONT", "take"), Frame("CONT", "Answer to take"));
  Client two(s.port());
  two.Send(Frame("EXIT", "now"));
  EXPECT_EQ(two.ReadFrame(), Frame("EXIT", "No authority to EXIT"));
  EXPECT_EQ(one.ReadFrame(), Frame("EXIT", "No authority to EXIT"));
  EXPECT_EQ(Ask(two, "RQST", "alive"), Frame("RQST", "Answer to alive"));

  // The holder may.
  one.Send(Frame("Exit", "now"));
  EXPECT_EQ(one.ReadFrame(), Frame("CONT", "About to shutdown"));
  EXPECT_EQ(two.ReadFrame(), Frame("CONT", "About to shutdown"));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.process().exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(s.lockFile()));
}

TEST(Dispatch, ExitWhileNobodyHoldsAuthorityShutsDown) {
  TestServer s(QStringLiteral("corvane"));
  StartServing(s);
  Client one(s.port());
  EXPECT_EQ(Ask(one, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  Client two(s.port());
  two.Send(Frame("EXIT", "please"));
  EXPECT_EQ(two.ReadFrame(), Frame("CONT", "About to shutdown"));
  EXPECT_EQ(one.ReadFrame(), Frame("CONT", "About to shutdown"));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.process().exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(s.lockFile()));
  EXPECT_EQ(s.countLines(QStringLiteral("To Client 0: Message Head \"CONT\", Message \"About to shutdown\"")), 1);
}

TEST(Dispatch, AServFrameFromAClientNeverReachesTheHost) {
  TestServer s;
  StartServing(s);
  Client c(s.port());
  c.Send(Frame("serv", "hello host"));
  ASSERT_TRUE(c.WaitServerRead());
  EXPECT_EQ(Ask(c, "RQST", "after"), Frame("RQST", "Answer to after"));
  const QStringList expected{QStringLiteral("From Client 1: Message Head \"RQST\", Message \"after\""),
                            QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to after\"")};
  EXPECT_EQ(s.linesUpTo(expected), expected);
  EndCleanly(s);
}

// Standard output carries one line per log entry: the line breaks inside a
// message body are written as \r and \n.
TEST(Dispatch, ABodyWithLineBreaksStaysOneLineOfTheStandardOutputLog) {
  TestServer s;
  StartServing(s);
  Client c(s.port());
  EXPECT_EQ(Ask(c, "RQST", "two\r\nlines\r\n"), Frame("RQST", "Answer to two\r\nlines\r\n"));
  const QStringList expected{
      QStringLiteral("From Client 1: Message Head \"RQST\", Message \"two\\r\\nlines\\r\\n\""),
      QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to two\\r\\nlines\\r\\n\"")};
  EXPECT_EQ(s.linesUpTo(expected), expected);
  EndCleanly(s);
}

TEST(Dispatch, AReplyToAVanishedClientIsLoggedAsTheLibrarysReport) {
  TestServer s(QStringLiteral("sondrel"), 0.5);  // the answer comes 150 ms later
  StartServing(s);
  {
    Client c(s.port());
    c.Send(Frame("RQST", "later"));
    ASSERT_TRUE(s.waitLogLine(QStringLiteral("From Client 1: Message Head \"RQST\", Message \"later\"")));
  }
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("From Client 0: Message Head \"SERV\", Message \":Client could not be found.\"")));
  EXPECT_EQ(s.countLines(QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to later\"")), 1);
  EndCleanly(s);
}

TEST(Dispatch, RepliesAndLogLinesFromAnotherThreadKeepTheirOrder) {
  TestServer s;
  StartServing(s);
  Client c(s.port());
  constexpr int kReplies = 300;
  c.Send(Frame("RQST", "threads " + std::to_string(kReplies)));
  for (int i = 1; i <= kReplies; ++i) {
    const std::string expected = Frame("RQST", "Reply " + std::to_string(i) + " of " + std::to_string(kReplies));
    ASSERT_EQ(c.ReadFrame(), expected);
  }
  QStringList expected{QStringLiteral("From Client 1: Message Head \"RQST\", Message \"threads %1\"").arg(kReplies)};
  for (int i = 1; i <= kReplies; ++i) {
    expected << QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Reply %1 of %2\"").arg(i).arg(kReplies)
             << QStringLiteral("Worker line %1").arg(i);
  }
  EXPECT_EQ(s.linesUpTo(expected), expected);
  EndCleanly(s);
}

TEST(Dispatch, ABodyOf9999BytesIsSentAsTheErrorFrameAndLoggedWhole) {
  TestServer s;
  StartServing(s);
  Client c(s.port());
  EXPECT_EQ(Ask(c, "RQST", "length 9998"), Frame("RQST", std::string(9998, 'x')));
  EXPECT_EQ(Ask(c, "RQST", "length 9999"), "INFO0005\r\nError");
  EXPECT_TRUE(s.waitLogLine(QStringLiteral("To Client 1: Message Head \"RQST\", Message \"%1\"").arg(QString(9999, QLatin1Char('x')))));
  EndCleanly(s);
}

TEST(Dispatch, EveryoneMeansEveryConnectedClient) {
  TestServer s;
  StartServing(s);
  Client one(s.port()), two(s.port()), three(s.port());
  EXPECT_EQ(Ask(one, "RQST", "hi"), Frame("RQST", "Answer to hi"));  // all three are in by now
  two.Send(Frame("RQST", "everyone"));
  for (Client* c : {&one, &two, &three}) EXPECT_EQ(c->ReadFrame(), Frame("RQST", "Answer to everyone"));
  EndCleanly(s);
}

// ---------------------------------------------------------------------------
// The rules in which the two servers differ

class Rules : public ::testing::TestWithParam<const char*> {
 protected:
  bool Recorder() const { return std::string(GetParam()) == "sondrel"; }
};

TEST_P(Rules, ContShutdownOnlyForTheRecorderServer) {
  TestServer s(QString::fromLatin1(GetParam()));
  StartServing(s);
  Client c(s.port());
  const std::string answer = Ask(c, "CONT", "please SHUTDOWN now");
  if (Recorder()) {
    EXPECT_EQ(answer, Frame("CONT", "About to shutdown"));
    ASSERT_TRUE(s.waitExit());
    EXPECT_FALSE(QFileInfo::exists(s.lockFile()));
  } else {
    EXPECT_EQ(answer, Frame("CONT", "Answer to please SHUTDOWN now"));
    EndCleanly(s);
  }
}

TEST_P(Rules, SigtermIsTheTraysExitWithItsLockFileRule) {
  TestServer s(QString::fromLatin1(GetParam()));
  StartServing(s);
  EndCleanly(s);
  EXPECT_EQ(QFileInfo::exists(s.lockFile()), !Recorder());
}

TEST_P(Rules, RepliesToANegativeClientIdGoToTheInternalClientOfTheRecorderServer) {
  TestServer s(QString::fromLatin1(GetParam()));
  StartServing(s);
  Client c(s.port());
  c.Send(Frame("RQST", "internal"));
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("To Client -1: Message Head \"CONT\", Message \"Internal check\"")));
  const QString report = QStringLiteral("From Client 0: Message Head \"SERV\", Message \":Client could not be found.\"");
  if (Recorder()) {
    EXPECT_EQ(s.countLines(QStringLiteral("Internal reply for -1: CONT Internal check")), 1);
    c.Send(Frame("RQST", "sync"));  // the next poll would have taken a report by now
    EXPECT_EQ(c.ReadFrame(), Frame("RQST", "Answer to sync"));
    EXPECT_EQ(s.countLines(report), 0);
  } else {
    EXPECT_TRUE(s.waitLogLine(report));
  }
  EndCleanly(s);
}

INSTANTIATE_TEST_SUITE_P(Servers, Rules, ::testing::Values("sondrel", "corvane"));

// ---------------------------------------------------------------------------
// Console values (SIGUSR1)

TEST(Console, UserSignalLogsTheValuesWithTheClientList) {
  TestServer s;
  StartServing(s);
  // The connect times lie between these two readings of the clock (whole
  // seconds in the list).
  const QTime before = QTime::currentTime().addSecs(-1);
  Client one(s.port());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Ask(one, "RQST", "a").empty());
  Client two(s.port());
  EXPECT_FALSE(Ask(two, "RQST", "b").empty());
  s.signal(SIGUSR1);
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("client  2")));
  const QTime after = QTime::currentTime().addSecs(1);
  QStringList lines = s.lines();
  lines = lines.mid(lines.indexOf(QStringLiteral("Host name = Hostfwtest")));
  ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[1], QString::asprintf("Server Socket Port Number = %5d", s.port()));
  EXPECT_EQ(lines[2], QStringLiteral("Number of clients =     2"));
  EXPECT_EQ(lines[3], QStringLiteral("Number of pending messages =     0"));
  EXPECT_EQ(lines[4], QStringLiteral("Client   \tStart Time\tMessages From\t\tMessages To"));
  const QRegularExpression row(QStringLiteral("^client  (\\d)\\t  (\\d\\d:\\d\\d:\\d\\d)\\t {9}(\\d)\\t\\t\\t {6}(\\d)$"));
  const int expected[2][3] = {{1, 3, 3}, {2, 1, 1}};
  for (int i = 0; i < 2; ++i) {
    const auto m = row.match(lines[5 + i]);
    ASSERT_TRUE(m.hasMatch()) << lines[5 + i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), expected[i][0]);
    const QTime connected = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    if (before < after) {  // not across midnight
      EXPECT_GE(connected, before.addMSecs(-before.msec())) << m.captured(2).toStdString();
      EXPECT_LE(connected, after) << m.captured(2).toStdString();
    }
    EXPECT_EQ(m.captured(3).toInt(), expected[i][1]);  // messages from the client
    EXPECT_EQ(m.captured(4).toInt(), expected[i][2]);  // messages to it
  }
  EndCleanly(s);
}

}  // namespace
