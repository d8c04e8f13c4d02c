// Records the transcripts of tests/replays/ by running the drops of
// replayscenarios.h against `devsim recorder`, as the drop tests do.
// Skipped unless OXAR_RECORD_REPLAYS is set: then each drop is run, checked
// to have gone as it should, and the simulator's transcript, from the host's
// first byte on, is written over tests/replays/<name>.transcript. See the README's "Replays".
#include <QFile>
#include <cstdlib>

#include "dataline.h"
#include "platform/tests/support/replay.h"
#include "dropfixture.h"
#include "replayscenarios.h"

namespace ostrel_test {
namespace {

TEST_F(DropTest, RecordReplayDrops) {
  const char* record = std::getenv("OXAR_RECORD_REPLAYS");
  if (!record || !*record) GTEST_SKIP() << "set OXAR_RECORD_REPLAYS to record";
  for (const ostrel_replay::Drop& drop : ostrel_replay::drops()) {
    QFile::remove(transcript());
    startSim(drop.simulator);
    for (const ostrel_replay::Step& step : drop.steps) {
      // The insertion is tested once the canister is in, so the recording
      // holds one insertion test.
      if (step.text == "Test for probe insertion") {
        ASSERT_TRUE(sim_->waitEvent("canister inserted", plat::scaledMs(5000)));
      }
      ASSERT_EQ(cont(1, step.text), (std::vector<Answer>{{1, "CONT", step.answer}})) << step.text;
    }
    const auto got = collectDrop(dataLinesTo(drop.zmax), "drop-end", 60000);
    EXPECT_EQ(static_cast<int>(withHead(got, "DATA").size()), dataLinesTo(drop.zmax)) << drop.name;
    for (const char* after : ostrel_replay::kAfterDrop) EXPECT_FALSE(rqst(1, after).empty()) << after;
    sim_->stop();
    sim_.reset();
    // From the host's first byte on: the entry library's own search for the
    // recorder, before it, lies below what the replay plays back.
    QString why;
    EXPECT_TRUE(oxartest::keepTranscriptFrom(transcript(), "Z",
                                             QStringLiteral(OSTREL_REPLAYS "/") + drop.name + QStringLiteral(".transcript"),
                                             &why))
        << why.toStdString();
  }
}

}  // namespace
}  // namespace ostrel_test
