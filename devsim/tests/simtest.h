#pragma once
// Test helpers: a devsim process started as the suite's scripts start it,
// with its own serial device map and an empty sysfs; and a serial port opened
// through that map exactly as the suite opens it.
#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/serialport.h"

namespace devsimtest {

// A scratch folder with the serial device map and an empty sysfs, set for
// this test process too (the map is read at every look-up).
class Scratch {
 public:
  Scratch();
  QString path(const QString& name) const { return dir_.filePath(name); }
  QString mapFile() const { return path("serialcomm.map"); }
  // The map file's lines without comments.
  QStringList mapLines() const;

 private:
  QTemporaryDir dir_;
};

class Sim {
 public:
  // Starts devsim with these arguments and waits for its start line.
  Sim(const Scratch& scratch, const QStringList& args, double timeScale = 0.05);
  ~Sim();

  bool ready() const { return ready_; }
  // A field of the start line ("port", "device", "tcp", "gateway", ...).
  QString field(const QString& key) const { return fields_.value(key); }
  QString port() const { return field("port"); }

  // Runs a control command on standard input: its output lines; the test
  // fails unless it ends with "ok".
  QStringList control(const QString& line);
  // The error text of a command that must fail.
  QString controlError(const QString& line);
  // Waits for an event line starting with `prefix`; the whole line.
  QString waitEvent(const QString& prefix, int ms = 3000);
  QStringList events() const { return events_; }
  // SIGTERM and wait; the exit code (-1 when it did not end).
  int stop();
  QProcess& process() { return proc_; }

 private:
  bool nextLine(QString* line, int ms);
  QString runControl(const QString& line, QStringList* out);

  QProcess proc_;
  QByteArray buffer_;
  QStringList events_;
  QHash<QString, QString> fields_;
  bool ready_ = false;
};

class Port {
 public:
  bool open(const QString& name, const QString& definition = "19200,N,8,1");
  void close() { port_.close(); }
  bool write(const QByteArray& bytes) { return port_.write(bytes.constData(), static_cast<int>(bytes.size())); }
  // Everything that arrives within ms.
  QByteArray readFor(int ms);
  // Reads until the bytes end with `end` (or contain it, with contains), or
  // ms have passed.
  QByteArray readUntil(const QByteArray& end, int ms = 3000, bool contains = false);
  // One raw read: the count, -1 when the device failed.
  int readOnce(QByteArray* into);
  QString lastError() const { return port_.lastError(); }

 private:
  plat::SerialPort port_;
};

// Text of a transcript's lines in one direction ("rx" or "tx"), unescaped
// and joined.
QByteArray transcriptBytes(const QString& path, const char* direction);
QString readText(const QString& path);

}  // namespace devsimtest
