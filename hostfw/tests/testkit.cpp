#include "testkit.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <csignal>

namespace hostfwtest {

TestServer::TestServer(const QString& rules, double timeScale)
    : WorldHolder{std::make_shared<oxartest::World>(timeScale, QStringLiteral("hostfw"))},
      oxartest::ServerProcess(*world, QStringLiteral(HOSTFW_TESTSERVER), QStringLiteral("Hostfwtest.lck"),
                              QStringLiteral("Hostfwtest")) {
  useRules(rules);
}

TestServer::TestServer(const QString& rules, const TestServer& other)
    : WorldHolder{other.world},
      oxartest::ServerProcess(*world, QStringLiteral(HOSTFW_TESTSERVER), QStringLiteral("Hostfwtest.lck"),
                              QStringLiteral("Hostfwtest")) {
  useRules(rules);
}

void TestServer::useRules(const QString& rules) {
  environment().insert(QStringLiteral("HOSTFW_TEST_RULES"), rules);
  environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  markUnstampedLines();
}

void TestServer::runAsNobody() {
  process().setChildProcessModifier([] {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
      ::_exit(127);
  });
}

QStringList TestServer::linesUpTo(const QStringList& expected, int ms) {
  if (!expected.isEmpty()) waitLogLine(expected.last(), ms);
  return activityLines(lines());
}

std::string Ask(Client& c, std::string_view head, std::string_view body) {
  c.Send(Frame(head, body));
  return c.ReadFrame();
}

QByteArray EndCleanly(TestServer& s) {
  s.signal(SIGTERM);
  EXPECT_TRUE(s.waitExit());
  EXPECT_EQ(s.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(s.process().exitCode(), 0);
  const QByteArray err = s.errors().toLatin1();
  EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
  return err;
}

QStringList activityLines(const QStringList& lines) {
  static const QRegularExpression note(
      QStringLiteral("^(listening on (.* )?port \\d+|Client \\d+ connected from .* port \\d+|Client \\d+ disconnected \\(.* port \\d+\\))$"));
  QStringList kept;
  for (const QString& line : lines)
    if (!note.match(line).hasMatch()) kept << line;
  return kept;
}

}  // namespace hostfwtest
