#pragma once
// What the framework's tests add to the suite's test-support kit: the test
// server program (hostfw_testserver) as a server process in a world of its
// own or in another one's, with its rules, on the offscreen display, and
// run as another user when a test asks; and the kit's loopback clients and
// dialog driving under this folder's names.
//
// Used on the test's main thread.
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/serverprocess.h"
#include "platform/tests/support/uidriver.h"
#include "platform/tests/support/world.h"

namespace hostfwtest {

using loopclient::Client;
using loopclient::FreePort;
using loopclient::Frame;
using loopclient::PumpUntil;
using uidriver::WhenModal;

// Holds the world before the server process that lives in it is made.
struct WorldHolder {
  std::shared_ptr<oxartest::World> world;
};

// A hostfw_testserver process following `rules` ("sondrel", "corvane"),
// with the lock file Hostfwtest.lck.
class TestServer : private WorldHolder, public oxartest::ServerProcess {
 public:
  // In a world of its own with this time scale.
  explicit TestServer(const QString& rules = QStringLiteral("sondrel"), double timeScale = 0.05);
  // In the world (folders, time scale) of `other`.
  TestServer(const QString& rules, const TestServer& other);

  // The world's folder (its common folder is root()/common).
  QString root() const { return world->path(QString()); }
  // Runs the next start() as the user nobody (the test must run as root).
  void runAsNobody();
  // The activity-log lines once the last of `expected` has come out (or
  // after ms).
  QStringList linesUpTo(const QStringList& expected, int ms = 5000);

 private:
  // The rules, the offscreen display, unstamped log lines marked.
  void useRules(const QString& rules);
};

// Sends one frame and gives the next frame that comes back.
std::string Ask(Client& c, std::string_view head, std::string_view body);

// Ends the server as SIGTERM does and checks that it ended well (exit code
// 0, no sanitizer report); gives what it wrote to standard error.
QByteArray EndCleanly(TestServer& s);

// The lines of the activity log among the output's lines: without the
// headless output's own notes (where it listens, clients coming and going).
QStringList activityLines(const QStringList& lines);

}  // namespace hostfwtest
