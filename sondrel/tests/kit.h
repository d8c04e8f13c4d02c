#pragma once
// What sondrel's tests share: a private world for each test (settings, lock
// files, serial device map, named mutexes, no real serial devices), the
// recorder simulator and sondrel as processes in it, plain TCP clients on
// loopback, and a copy of sondrel laid out with a chosen recorder interface
// library (or none).
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/support/loopclient.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace sondreltest {

// Frames, clients and waiting on the event loop: the suite's loopback client.
using loopclient::Client;
using loopclient::FreePort;
using loopclient::Frame;
using loopclient::PumpUntil;

// Milliseconds of the UTC day, now.
long long UtcMsOfDay();

// The world of one test: folders, the serial device map, an empty sysfs and
// a namespace for named mutexes, and the environment that puts a process in
// it. Every process of the test (simulator, server, client) shares it.
class World {
 public:
  explicit World(double timeScale);
  // The world's named mutexes go with it.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString LockFile() const { return Path(QStringLiteral("common/Oxar/OxarXBT/Sondrel.lck")); }
  QProcessEnvironment Environment() const;
  double TimeScale() const { return timeScale_; }
  QString MutexNamespace() const;

 private:
  QTemporaryDir dir_;
  double timeScale_;
};

// `devsim recorder` in the world: its ready line, control commands on its
// standard input, its event lines.
class Recorder {
 public:
  Recorder(const World& world, const QStringList& args);
  ~Recorder();
  bool Ready() const { return ready_; }
  QStringList Control(const QString& line);
  bool WaitEvent(const QString& prefix, int ms = 10000);
  bool HasEvent(const QString& prefix);

 private:
  bool ReadLine(QString* line, int ms);
  QProcess process_;
  QByteArray buffer_;
  QStringList events_;
  bool ready_ = false;
};

// A sondrel process in the world, headless on a free port; its log comes
// from its standard output, its message boxes from its standard error.
class Server {
 public:
  // `program`: the sondrel to run (empty: the one built).
  Server(const World& world, const QString& program = {});
  ~Server();
  void Start(const QStringList& extra = {});
  // Until the lock file is there: the server listens.
  bool WaitServing(int ms = 15000);
  // The log lines so far, without their time stamps.
  QStringList Lines();
  bool WaitLogLine(const QString& part, int ms = 10000);
  int CountLines(const QString& part);
  // Standard error so far (message boxes: "Sondrel: <text>").
  QString Errors();
  // How often a message box text was shown.
  int CountBoxes(const char* text);
  bool WaitExit(int ms = 15000);
  void Signal(int sig);
  QProcess& Process() { return process_; }

  int port = 0;

 private:
  void ReadOutput();
  const World& world_;
  QString program_;
  QProcess process_;
  QByteArray output_;
  QByteArray errors_;
  QStringList lines_;
};

// A copy of sondrel in bin/ with the suite's libraries it needs in lib/,
// as installed: sondrel finds its libraries there and nowhere else.
class Layout {
 public:
  // `recorderLibrary`: the file to install as libostrel.so, or empty for none.
  explicit Layout(const QString& recorderLibrary);
  QString Program() const { return dir_.filePath(QStringLiteral("bin/sondrel")); }
  // Installs a recorder interface library (a copy of the file) while the
  // program runs.
  bool InstallRecorderLibrary(const QString& file);

 private:
  QTemporaryDir dir_;
};

// The built programs and libraries.
QString BuildFile(const char* relative);

}  // namespace sondreltest
