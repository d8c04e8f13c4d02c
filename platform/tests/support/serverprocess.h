#pragma once
// A server program of the suite (sondrel, corvane, the framework's test
// server) as a process in a test's world: started headless on a free port,
// its activity log read from its standard output (time stamps and levels cut
// off), its
// message boxes from its standard error ("<title>: <text>"), its lock file
// as the sign that it serves, signals, and its end.
//
// Used on the test's main thread; waits pump the Qt event loop. A process
// still running when the object goes is killed.
#include <QProcess>
#include <QStringList>
#include <map>

namespace oxartest {

class World;

class ServerProcess {
 public:
  // `lockName`: the program's lock file ("Sondrel.lck"); `title`: its
  // application title, which heads its message boxes.
  ServerProcess(const World& world, const QString& program, const QString& lockName, const QString& title);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The environment the program starts with: the world's; a test may add
  // to it before start().
  QProcessEnvironment& environment() { return env_; }
  // Starts the program with `args` and "--port N"; port 0 picks a free one.
  void start(const QStringList& args = {QStringLiteral("--headless")}, int port = 0);
  // Until the lock file is there while the program runs: it listens.
  bool waitServing(int ms = 15000);
  QString lockFile() const;

  // The log lines so far, without their time stamps and levels.
  QStringList lines();
  // The output lines so far as written, stamps and levels included.
  QStringList rawLines();
  // From now on a log line without a time stamp reads "<no time stamp> "
  // and the line, so that comparing whole lines also checks the stamps.
  void markUnstampedLines() { markUnstamped_ = true; }
  // Log lines containing `part`.
  int countLines(const QString& part);
  // Until `count` log lines contain `part`.
  bool waitLogLine(const QString& part, int ms = 10000, int count = 1);
  // Standard error so far.
  QString errors();
  // How often a message box with this text was shown (headless).
  int countBoxes(const QString& text);

  void signal(int sig);
  bool waitExit(int ms = 15000);
  qint64 pid() const { return process_.processId(); }
  QProcess& process() { return process_; }
  int port() const { return port_; }

 private:
  void readOutput();
  const World& world_;
  QString program_;
  QString lockName_;
  QString title_;
  QProcessEnvironment env_;
  QProcess process_;
  QByteArray output_;
  QByteArray errors_;
  QStringList lines_;
  QStringList rawLines_;
  int port_ = 0;
  bool markUnstamped_ = false;
};

// What a running process has used: processor time (user and system, in
// seconds, to the nanosecond: the sum over its threads' scheduler counts),
// the same per thread ("<name> <thread id>"), and its resident memory now
// and at its peak (KiB); from /proc.
struct ProcessUsage {
  double cpuSeconds = 0;
  std::map<QString, double> threadCpuSeconds;
  long rssKb = 0, peakRssKb = 0;
};
ProcessUsage processUsage(qint64 pid);

}  // namespace oxartest
