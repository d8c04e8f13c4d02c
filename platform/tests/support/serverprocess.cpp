#include "platform/tests/support/serverprocess.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/world.h"

namespace oxartest {

ServerProcess::ServerProcess(const World& world, const QString& program, const QString& lockName, const QString& title)
    : world_(world), program_(program), lockName_(lockName), title_(title), env_(world.environment()) {}

ServerProcess::~ServerProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(5000);
}

void ServerProcess::start(const QStringList& args, int port) {
  port_ = port ? port : loopclient::FreePort();
  output_.clear();
  errors_.clear();
  lines_.clear();
  rawLines_.clear();
  process_.setProcessEnvironment(env_);
  process_.start(program_, args + QStringList{QStringLiteral("--port"), QString::number(port_)});
  process_.waitForStarted(10000);
}

QString ServerProcess::lockFile() const { return world_.lockFile(lockName_); }

bool ServerProcess::waitServing(int ms) {
  const QString lock = lockFile();
  return loopclient::PumpUntil([&] { return QFileInfo::exists(lock) || process_.state() == QProcess::NotRunning; }, ms) &&
         process_.state() == QProcess::Running;
}

void ServerProcess::readOutput() {
  output_ += process_.readAllStandardOutput();
  errors_ += process_.readAllStandardError();
  for (qsizetype nl = output_.indexOf('\n'); nl >= 0; nl = output_.indexOf('\n')) {
    const QString line = QString::fromLatin1(output_.left(nl));
    output_.remove(0, nl + 1);
    rawLines_ << line;
    // "yyyy-MM-ddTHH:mm:ss.zzzZ <level>: " (UTC) before every line of the log.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z (error|warning|info|debug): "));
    const auto match = stamp.match(line);
    if (match.hasMatch()) lines_ << line.mid(match.capturedLength());
    else lines_ << (markUnstamped_ ? QStringLiteral("<no time stamp> ") + line : line);
  }
}

QStringList ServerProcess::rawLines() {
  readOutput();
  return rawLines_;
}

QStringList ServerProcess::lines() {
  readOutput();
  return lines_;
}

int ServerProcess::countLines(const QString& part) {
  int n = 0;
  for (const QString& line : lines())
    if (line.contains(part)) ++n;
  return n;
}

bool ServerProcess::waitLogLine(const QString& part, int ms, int count) {
  return loopclient::PumpUntil([&] { return countLines(part) >= count; }, ms);
}

QString ServerProcess::errors() {
  readOutput();
  return QString::fromLatin1(errors_);
}

int ServerProcess::countBoxes(const QString& text) {
  return static_cast<int>(errors().count(title_ + QStringLiteral(": ") + text + QLatin1Char('\n')));
}

void ServerProcess::signal(int sig) {
  if (process_.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process_.processId()), sig);
}

bool ServerProcess::waitExit(int ms) {
  const bool ended = loopclient::PumpUntil([&] { return process_.state() == QProcess::NotRunning; }, ms);
  readOutput();
  return ended;
}

ProcessUsage processUsage(qint64 pid) {
  ProcessUsage usage;
  // schedstat's first field: nanoseconds on a processor, for each thread
  // (threads that have ended are not counted).
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile sched(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
    QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
    if (!sched.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
    const double seconds = static_cast<double>(sched.readAll().split(' ').value(0).toLongLong()) / 1e9;
    usage.cpuSeconds += seconds;
    usage.threadCpuSeconds[QString::fromLocal8Bit(comm.readAll().trimmed()) + QLatin1Char(' ') + tid] = seconds;
  }
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      const QList<QByteArray> f = line.simplified().split(' ');
      if (f.size() < 2) continue;
      if (f[0] == "VmRSS:") usage.rssKb = f[1].toLong();
      if (f[0] == "VmHWM:") usage.peakRssKb = f[1].toLong();
    }
  }
  return usage;
}

}  // namespace oxartest
