// The reading of the socket server's answer and the sentence for a wrong
// server, by a table.
#include <gtest/gtest.h>

#include "xbtclient/servercheck.h"

namespace {

using xbtclient::HostVerdict;
using xbtclient::ServerKind;

TEST(ServerCheck, ReadsTheHostProgramAnswer) {
  EXPECT_EQ(xbtclient::hostProgramIn("Host Program:Sondrel"), std::optional<std::string>("Sondrel"));
  EXPECT_EQ(xbtclient::hostProgramIn("Host Program:"), std::optional<std::string>(""));
  EXPECT_EQ(xbtclient::hostProgramIn("NOT_ENOUGH_BYTES"), std::nullopt);
  EXPECT_EQ(xbtclient::hostProgramIn("host program:Sondrel"), std::nullopt) << "the socket server spells it one way";
}

TEST(ServerCheck, JudgesAndNamesWhatAnswered) {
  const struct {
    const char* name;
    ServerKind wanted;
    HostVerdict verdict;
    const char* text;  // wrongServerText on port 58296
  } cases[] = {
      {"Sondrel", ServerKind::Sondrel, HostVerdict::Wanted, "port 58296 is sondrel, not sondrel"},
      {"SONDREL", ServerKind::Sondrel, HostVerdict::Wanted, "port 58296 is sondrel, not sondrel"},
      {"Corvane", ServerKind::Sondrel, HostVerdict::Other, "port 58296 is corvane, not sondrel"},
      {"Sondrel", ServerKind::Corvane, HostVerdict::Other, "port 58296 is sondrel, not corvane"},
      {"unknown", ServerKind::Corvane, HostVerdict::Unnamed,
       "port 58296 is a server that has not named itself (\"Host Program:unknown\"), not corvane"},
      {"Hostfwtest", ServerKind::Corvane, HostVerdict::Other, "port 58296 is \"Hostfwtest\", not corvane"},
      {"Sondrel2", ServerKind::Sondrel, HostVerdict::Other, "port 58296 is \"Sondrel2\", not sondrel"},
      {"bad\r\n\x01name", ServerKind::Sondrel, HostVerdict::Other, "port 58296 is \"bad???name\", not sondrel"},
      {"", ServerKind::Sondrel, HostVerdict::Other, "port 58296 is \"\", not sondrel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xbtclient::judgeHost(c.name, c.wanted), c.verdict);
    EXPECT_EQ(xbtclient::wrongServerText(58296, c.name, c.wanted).toStdString(), c.text);
  }
  // A long name is cut: the sentence stays a line.
  const QString cut = xbtclient::wrongServerText(1, std::string(254, 'x'), ServerKind::Sondrel);
  EXPECT_EQ(cut, QStringLiteral("port 1 is \"%1...\", not sondrel").arg(QString(40, QLatin1Char('x'))));
}

}  // namespace
