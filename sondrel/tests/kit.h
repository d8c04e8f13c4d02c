#pragma once
// What sondrel's tests and benchmark add to the suite's test-support kit
// (platform/tests/support/): the recorder simulator and sondrel as processes
// in a test's world, and a copy of sondrel laid out with a chosen recorder
// interface library (or none). Used on the test's main thread.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/serverprocess.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/world.h"

namespace sondreltest {

using loopclient::Client;
using loopclient::FreePort;
using loopclient::Frame;
using loopclient::PumpUntil;
using oxartest::buildFile;
using oxartest::World;

// Milliseconds of the UTC day, now.
long long utcMsOfDay();

// From the simulator's transcript (`--transcript`): when the recorder wrote
// each of its data lines (a number and CR LF), in UTC milliseconds of the day.
std::vector<long long> recorderDataLinesWritten(const QString& transcript);

// `devsim recorder` in the world.
class Recorder : public oxartest::SimProcess {
 public:
  Recorder(const World& world, const QStringList& args) : SimProcess(world, QStringLiteral("recorder"), args) {}
};

// sondrel in the world, headless on a free port. `program`: the sondrel to
// run (empty: the one built).
class Server : public oxartest::ServerProcess {
 public:
  explicit Server(const World& world, const QString& program = {})
      : ServerProcess(world, program.isEmpty() ? buildFile(QStringLiteral("bin/sondrel")) : program,
                      QStringLiteral("Sondrel.lck"), QStringLiteral("Sondrel")) {}
};

// A copy of sondrel in bin/ with the suite's libraries it needs in lib/,
// as installed: sondrel finds its libraries there and nowhere else.
class Layout {
 public:
  // `recorderLibrary`: the file to install as libostrel.so, or empty for none.
  explicit Layout(const QString& recorderLibrary);
  QString program() const { return dir_.filePath(QStringLiteral("bin/sondrel")); }
  // Installs a recorder interface library (a copy of the file) while the
  // program runs.
  bool installRecorderLibrary(const QString& file);

 private:
  QTemporaryDir dir_;
};

}  // namespace sondreltest
