#pragma once
// A recorder simulator and the library loaded by name, with the helpers the
// drop tests share: running continuations, collecting a drop's DATA answers
// with the time each was queued, and reading the simulator's drop log.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "host.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/transcript.h"

namespace ostrel_test {

constexpr const char* kConfigureT5 = "Configure PELIO XBT\r\nT5  0 204 5 1 9 1224 0 0.00225 6.691 ";

using oxartest::LoggedSample;

struct TimedAnswer {
  Answer answer;
  long long utcMs;  // milliseconds of the UTC day when the host read it
};

class DropTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Starts `devsim recorder` with a transcript and a drop log.
  void startSim(const QStringList& options);
  // Runs a continuation / request and returns every answer it queued.
  std::vector<Answer> cont(int id, const std::string& text);
  std::vector<Answer> rqst(int id, const std::string& text);
  // Hardware query, then Configure T5 to zmax; expects both to pass.
  void configurePelio(double zmax);
  // Preload, insertion (after the simulator's insert delay), prelaunch and
  // launch; expects each to pass.
  void launchPelio();
  // Pumps the event loop, reading answers as they are queued, until
  // `dataWanted` DATA answers and the simulator's event `endEvent` arrived
  // or `ms` passed, then `quietMs` longer.
  std::vector<TimedAnswer> collectDrop(int dataWanted, const QString& endEvent, int ms, int quietMs = 1500);
  // Every data line of the simulator's drop log, all drops in order.
  std::vector<LoggedSample> dropLog() const;
  QString transcript() const { return dir_.filePath("transcript"); }
  // Everything the suite sent to the recorder so far, joined.
  QByteArray receivedByRecorder() const { return oxartest::transcriptBytes(transcript(), "rx"); }

  static long long utcMsOfDay();

  Host host_;
  std::unique_ptr<oxartest::SimProcess> sim_;
  QTemporaryDir dir_;
};

std::vector<Answer> withHead(const std::vector<TimedAnswer>& answers, const std::string& head);
std::vector<Answer> withHead(const std::vector<Answer>& answers, const std::string& head);

}  // namespace ostrel_test
