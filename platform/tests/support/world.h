#pragma once
// A private world for one test: its own settings folder, common application
// data folder (where the servers' lock files go), serial device map, an
// empty sysfs (so no real serial device is ever found), a named-mutex
// namespace and a time scale, and the environment that puts a child process
// in it. Every process of a test (simulator, server) shares its world.
//
// Used by the process tests and benchmarks on their main thread. The world's
// folders and named mutexes go with the object.
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace oxartest {

class World {
 public:
  // `name` marks the named-mutex namespace (one per world).
  explicit World(double timeScale, const QString& name = QStringLiteral("oxar"));
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A path inside the world's scratch folder.
  QString path(const QString& name) const { return dir_.filePath(name); }
  // The serial device map: simulators write their ports there, the suite's
  // programs read it.
  QString serialMap() const { return path(QStringLiteral("serialcomm.map")); }
  // A server program's lock file ("Sondrel.lck", ...).
  QString lockFile(const QString& fileName) const;
  double timeScale() const { return timeScale_; }
  QString mutexNamespace() const { return namespace_; }

  // The system environment with the world's variables set, and without a
  // display or a library path: a child process started with it is headless
  // and finds the suite's libraries as installed.
  QProcessEnvironment environment() const;
  // Puts this process itself in the world (in-process tests that load the
  // suite's libraries).
  void enter() const;

 private:
  QTemporaryDir dir_;
  double timeScale_;
  QString namespace_;
};

// A file of the build tree ("bin/devsim", "lib/libostrel.so").
QString buildFile(const QString& relative);

}  // namespace oxartest
