#pragma once
// A `devsim` simulator process in a test's world: started with the world's
// environment (its serial device map, time scale), its ready line and the
// fields on it, control commands on its standard input, and its event lines.
//
// Used on the test's main thread; waits pump the Qt event loop, so loopback
// clients and other processes of the test go on meanwhile. OXAR_DEVSIM in
// the test's environment names another simulator build (a sanitizer build's
// tests may run the ordinary one).
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <vector>

namespace oxartest {

class World;

class SimProcess {
 public:
  // `kind`: "recorder", "iridium", "wildcat". Waits up to 15 s for the ready
  // line.
  SimProcess(const World& world, const QString& kind, const QStringList& args);
  // "quit" on its standard input, then a kill if it does not end.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ready() const { return ready_; }
  QString readyLine() const { return readyLine_; }
  // A field of the ready line ("port", "device", "tcp", "gateway", ...).
  QString field(const QString& key) const { return fields_.value(key); }

  // Runs a control line: its output lines, ending with "ok" or "error ...".
  // ok, when given, tells which.
  QStringList control(const QString& line, bool* ok = nullptr);
  // Until an event line starting with `prefix` has come (also earlier); the
  // event's text without "event " in *line.
  bool waitEvent(const QString& prefix, int ms = 10000, QString* line = nullptr);
  // Without waiting: whether such an event has come.
  bool hasEvent(const QString& prefix, QString* line = nullptr);
  // Every event so far, without "event ".
  QStringList events();
  // Takes the oldest event starting with `prefix` not taken before, waiting
  // for it: its text without "event ", empty when none came in time. Taken
  // events leave events().
  QString takeEvent(const QString& prefix, int ms = 10000);
  // SIGTERM and wait: its exit code, -1 when it did not end normally.
  int stop(int ms = 5000);
  QProcess& process() { return process_; }

 private:
  bool readLine(QString* line, int ms);
  void readAvailable();
  QProcess process_;
  QByteArray buffer_;
  QStringList events_;
  QString readyLine_;
  QHash<QString, QString> fields_;
  bool ready_ = false;
};

// One data line of a drop as `devsim recorder --drop-log` wrote it: the
// truth to check a converted drop against.
struct LoggedSample {
  int line = 0;    // 1 for the first data line the recorder sent
  int sample = 0;  // the recorder's sample number
  double seconds = 0, depth = 0, value = 0, raw = 0;
};
// Every drop of a drop log, in order, each its data lines in order.
std::vector<std::vector<LoggedSample>> readDropLog(const QString& path);

}  // namespace oxartest
