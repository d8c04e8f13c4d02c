// The blocking connection against scripted peers: which server it found,
// a refused port, one that starts listening late, garbage and a close.
#include <QTimer>
#include <gtest/gtest.h>

#include "peer.h"
#include "platform/tests/support/loopclient.h"
#include "xbtclient/connection.h"
#include "xbtclient/sondrelsession.h"

namespace {

using xbtclient::Connection;
using xbtclient::ServerKind;
using xbtclienttest::Peer;
using xbtclienttest::Script;

const std::string kSondrel = "SERV0020\r\nHost Program:Sondrel";
const std::string kCorvane = "SERV0020\r\nHost Program:Corvane";
const std::string kUnnamed = "SERV0020\r\nHost Program:unknown";

struct Case {
  const char* name;
  Script script;
  const char* failure;  // what failure() holds, "%1" the port; empty: opened
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OpenCheck : public ::testing::TestWithParam<Case> {};

TEST_P(OpenCheck, NamesWhatItFound) {
  const Case& c = GetParam();
  Peer peer(c.script);
  bool interrupted = false;
  Connection conn(ServerKind::Sondrel, interrupted);
  const bool opened = conn.open(QStringLiteral("127.0.0.1"), peer.port(), 1);
  EXPECT_EQ(opened, *c.failure == '\0');
  EXPECT_EQ(conn.failure().toStdString(), QString::fromLatin1(c.failure).arg(peer.port()).toStdString());
  if (!c.script.closeAtOnce) {
    // Exactly the socket server's request, one frame a write.
    ASSERT_GE(peer.received().size(), 26u);
    EXPECT_EQ(peer.received().substr(0, 26), "SERV0016\r\nGet Host Program");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Connection, OpenCheck,
    ::testing::Values(
        Case{"Sondrel", {{}, {kSondrel}}, ""},
        Case{"Corvane", {{}, {kCorvane}}, "port %1 is corvane, not sondrel"},
        Case{"AnotherHost", {{}, {"SERV0023\r\nHost Program:Hostfwtest"}}, "port %1 is \"Hostfwtest\", not sondrel"},
        Case{"StartingThenNamed", {{}, {kUnnamed, kUnnamed, kSondrel}}, ""},
        Case{"NeverNamed", {{}, {kUnnamed}},
             "port %1 is a server that has not named itself (\"Host Program:unknown\"), not sondrel"},
        Case{"ClosesAtOnce", {{}, {}, true}, "port %1 is not sondrel: it closed the connection when asked \"Get Host Program\""},
        Case{"SpeaksAnotherProtocol", {"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", {}},
             "port %1 is not sondrel: it answered \"Get Host Program\" with something that is not a framed message"},
        Case{"GarbageAfterTheRequest", {{}, {"HTTP/1.1 400 Bad Request\r\n\r\n"}},
             "port %1 is not sondrel: it answered \"Get Host Program\" with something that is not a framed message"},
        Case{"Silent", {{}, {}}, "port %1 is not sondrel: nothing answered \"Get Host Program\" within 3 s"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Frames the server sends before its name (a report to every client) are
// kept for the program, in order.
TEST(Connection, KeepsFramesThatCameBeforeTheAnswer) {
  Peer peer({"INFO0005\r\nHello", {"DATA0003\r\n1 2" + kSondrel + "INFO0003\r\nBye"}});
  bool interrupted = false;
  xbtclient::SondrelSession session(interrupted);
  ASSERT_TRUE(session.open(QStringLiteral("127.0.0.1"), peer.port())) << session.failure().toStdString();
  ASSERT_TRUE(session.wait([&] { return session.frames().size() >= 3; }, 5000));
  std::vector<std::string> got;
  for (const auto& f : session.frames()) got.push_back(f.head + ":" + f.body);
  EXPECT_EQ(got, (std::vector<std::string>{"INFO:Hello", "DATA:1 2", "INFO:Bye"}));
}

TEST(Connection, ARefusedPortFailsWithTheSocketsReason) {
  const int port = loopclient::FreePort();
  bool interrupted = false;
  Connection conn(ServerKind::Corvane, interrupted);
  EXPECT_FALSE(conn.open(QStringLiteral("127.0.0.1"), port, 1));
  EXPECT_EQ(conn.failure(), QStringLiteral("cannot reach corvane at 127.0.0.1:%1: Connection refused").arg(port));
}

// A server that starts listening while the client tries again is reached.
TEST(Connection, ReachesAServerThatStartsLate) {
  const int port = loopclient::FreePort();
  std::unique_ptr<Peer> late;
  QTimer::singleShot(300, [&] { late = std::make_unique<Peer>(Script{{}, {kCorvane}}, port); });
  bool interrupted = false;
  Connection conn(ServerKind::Corvane, interrupted);
  EXPECT_TRUE(conn.open(QStringLiteral("127.0.0.1"), port, 30)) << conn.failure().toStdString();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->requests(), 1);
}

// Once open, a lost connection is told as the server's.
TEST(Connection, SaysWhyAnAnswerDidNotCome) {
  bool interrupted = false;
  Peer peer({{}, {kSondrel + "XXXXXXXXXXXXXXX"}});
  xbtclient::SondrelSession session(interrupted);
  ASSERT_TRUE(session.open(QStringLiteral("127.0.0.1"), peer.port()));
  EXPECT_FALSE(session.continueWith("Hardware query", 5000));
  EXPECT_EQ(session.silenceText({}, 5), QStringLiteral("sondrel sent something that is not a framed message"));
}

}  // namespace
