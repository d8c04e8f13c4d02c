#pragma once
// Runs one `devsim recorder` process for a test: waits for its ready line,
// sends control commands on its standard input and follows its event lines.
// It inherits the test's environment (serial device map, time scale).
#include <QProcess>
#include <QStringList>

namespace ostrel_test {

class Sim {
 public:
  explicit Sim(const QStringList& args);
  ~Sim();
  Sim(const Sim&) = delete;

  bool ready() const { return ready_; }
  QString readyLine() const { return readyLine_; }
  // "COM<n>" from the ready line, empty for a network recorder.
  QString portName() const;
  int portNumber() const;
  // Runs a control line; the output lines before "ok". ok false on "error".
  QStringList control(const QString& line, bool* ok = nullptr);
  // Waits until an event line starting with prefix arrived (also earlier).
  bool waitEvent(const QString& prefix, int ms, QString* line = nullptr);
  // Without waiting: whether such an event line has arrived.
  bool hasEvent(const QString& prefix);
  QStringList events() const { return events_; }

 private:
  bool readLine(QString* line, int ms);
  QProcess process_;
  QByteArray buffer_;
  bool ready_ = false;
  QString readyLine_;
  QStringList events_;
};

// Transcript lines of the bytes the recorder sent: (UTC "HH:mm:ss.zzz" in
// milliseconds of the day, the bytes).
struct Sent {
  long long ms;
  QByteArray bytes;
};
std::vector<Sent> sentByRecorder(const QString& transcriptPath);
// Everything the suite sent to the recorder, joined.
QByteArray receivedByRecorder(const QString& transcriptPath);

}  // namespace ostrel_test
