#pragma once
// What the simulators' own tests add to the suite's test-support kit: a
// world this test process enters too (its ports are opened through the
// world's serial device map, as the suite opens them), control commands
// that must pass or must fail, the map's lines, and a serial port opened
// through that map.
//
// Used on the test's main thread.
#include <QByteArray>
#include <QStringList>

#include "platform/serialport.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/transcript.h"
#include "platform/tests/support/world.h"

namespace devsimtest {

using oxartest::SimProcess;
using oxartest::transcriptBytes;

// A world at the simulators' test time scale (0.05), entered by this
// process.
class SimWorld : public oxartest::World {
 public:
  SimWorld();
};

// Runs a control command: its output lines; the test fails unless it ends
// with "ok".
QStringList control(SimProcess& sim, const QString& line);
// The error text of a command that must fail (empty when it passed).
QString controlError(SimProcess& sim, const QString& line);
// The serial device map's lines without comments.
QStringList mapLines(const oxartest::World& world);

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

QString readText(const QString& path);

}  // namespace devsimtest
