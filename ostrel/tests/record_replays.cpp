// Records the transcripts of tests/replays/ by running the drops of
// replayscenarios.h against `devsim recorder`, as the drop tests do.
// Skipped unless OXAR_RECORD_REPLAYS is set: then each drop is run, checked
// to have gone as it should, and the simulator's transcript is written over
// tests/replays/<name>.transcript. See the README's "Replays".
#include <QFile>
#include <cstdlib>

#include "dataline.h"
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
    const auto got = collectDrop(dataLinesTo(30), "drop-end", 60000);
    EXPECT_EQ(static_cast<int>(withHead(got, "DATA").size()), dataLinesTo(30));
    for (const char* after : ostrel_replay::kAfterDrop) EXPECT_FALSE(rqst(1, after).empty()) << after;
    sim_->stop();
    sim_.reset();
    QFile::remove(QStringLiteral(OSTREL_REPLAYS "/") + drop.name + QStringLiteral(".transcript"));
    ASSERT_TRUE(QFile::copy(transcript(), QStringLiteral(OSTREL_REPLAYS "/") + drop.name + QStringLiteral(".transcript")));
  }
}

}  // namespace
}  // namespace ostrel_test
