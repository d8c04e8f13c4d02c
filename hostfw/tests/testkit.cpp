#include "testkit.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "platform/framing.h"
#include "platform/msgtarget.h"

namespace hostfwtest {

ServerProcess::ServerProcess(const QString& rules, double timeScale, const ServerProcess* shareFolders)
    : rules_(rules), timeScale_(timeScale) {
  if (shareFolders) {
    root_ = shareFolders->root_;
  } else {
    scratch_ = std::make_unique<QTemporaryDir>();
    root_ = scratch_->path();
  }
}

ServerProcess::~ServerProcess() {
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
}

void ServerProcess::Start(QStringList args, int p) {
  port = p ? p : FreePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), root_ + QStringLiteral("/common"));
  env.insert(QStringLiteral("OXAR_TIME_SCALE"), QString::number(timeScale_));
  env.insert(QStringLiteral("HOSTFW_TEST_RULES"), rules_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  args << QStringLiteral("--port") << QString::number(port);
  if (asNobody) {
    process.setChildProcessModifier([] {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        ::_exit(127);
    });
  }
  process.start(QStringLiteral(HOSTFW_TESTSERVER), args);
  process.waitForStarted(5000);
}

bool ServerProcess::WaitServing(int ms) {
  return PumpUntil([&] { return QFileInfo::exists(LockFile()) || process.state() == QProcess::NotRunning; }, ms) &&
         QFileInfo::exists(LockFile()) && process.state() == QProcess::Running;
}

void ServerProcess::ReadOutput() {
  output_ += process.readAllStandardOutput();
  for (qsizetype nl = output_.indexOf('\n'); nl >= 0; nl = output_.indexOf('\n')) {
    const QString line = QString::fromLatin1(output_.left(nl));
    output_.remove(0, nl + 1);
    // "yyyy-MM-dd HH:mm:ss.zzz " before every line.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    const auto match = stamp.match(line);
    lines_ << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no time stamp> ") + line);
  }
}

bool ServerProcess::WaitLogLine(const QString& part, int ms) {
  return PumpUntil([&] { return CountLines(part) > 0; }, ms);
}

QStringList ServerProcess::LinesUpTo(const QStringList& expected, int ms) {
  if (!expected.isEmpty()) WaitLogLine(expected.last(), ms);
  return Lines();
}

QStringList ServerProcess::Lines() {
  ReadOutput();
  return lines_;
}

int ServerProcess::CountLines(const QString& part) {
  int n = 0;
  for (const QString& line : Lines())
    if (line.contains(part)) ++n;
  return n;
}

bool ServerProcess::WaitExit(int ms) {
  const bool ended = PumpUntil([&] { return process.state() == QProcess::NotRunning; }, ms);
  ReadOutput();
  return ended;
}

void ServerProcess::Signal(int sig) { ::kill(static_cast<pid_t>(process.processId()), sig); }

QString ServerProcess::LockFile() const { return root_ + QStringLiteral("/common/Oxar/OxarXBT/Hostfwtest.lck"); }

}  // namespace hostfwtest
