#pragma once
// What the framework's tests share: test server processes with their own
// folders and port, plain TCP clients on loopback, and waiting on the event
// loop.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <ostream>

#include "platform/tests/support/loopclient.h"

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace hostfwtest {

// Frames, clients and waiting on the event loop: the suite's loopback client.
using loopclient::Client;
using loopclient::FreePort;
using loopclient::Frame;
using loopclient::PumpUntil;

// A hostfw_testserver process. Each has its own settings folder, common
// application data folder (where its lock file goes) and a free port;
// `shareFolders` gives it the folders of another one.
class ServerProcess {
 public:
  explicit ServerProcess(const QString& rules = QStringLiteral("sondrel"), double timeScale = 0.05,
                         const ServerProcess* shareFolders = nullptr);
  ~ServerProcess();

  // Starts the server; port 0 picks a free one. With `headless` false the
  // server runs on the offscreen display.
  void Start(QStringList args = {QStringLiteral("--headless")}, int port = 0);
  // Until the lock file is there: the server listens.
  bool WaitServing(int ms = 10000);
  // Until a log line containing `part` has come out.
  bool WaitLogLine(const QString& part, int ms = 5000);
  // The log lines once the last of `expected` has come out (or after ms).
  QStringList LinesUpTo(const QStringList& expected, int ms = 5000);
  // The log lines so far, without their time stamps.
  QStringList Lines();
  // Log lines containing `part`.
  int CountLines(const QString& part);
  bool WaitExit(int ms = 10000);
  int ExitCode() const { return process.exitCode(); }
  QProcess::ExitStatus ExitStatus() const { return process.exitStatus(); }
  void Signal(int sig);
  QString LockFile() const;
  QString Root() const { return root_; }

  int port = 0;
  QProcess process;
  // Run as the user nobody (the tests must run as root for that).
  bool asNobody = false;

 private:
  void ReadOutput();
  std::unique_ptr<QTemporaryDir> scratch_;
  QString root_;
  QString rules_;
  double timeScale_;
  QByteArray output_;
  QStringList lines_;
};

}  // namespace hostfwtest

#include "platform/tests/support/uidriver.h"

namespace hostfwtest {

using uidriver::WhenModal;

}  // namespace hostfwtest
