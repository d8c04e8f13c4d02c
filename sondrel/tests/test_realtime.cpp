// A long drop at real time through sondrel: a test of its own program, so
// that it runs beside the others rather than alone (at real time the
// library's port search leaves the simulator its full time to answer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "ostrel/tests/dataline.h"
#include "sondrel/tests/drops.h"
#include "sondrel/tests/kit.h"

namespace {

using sondreltest::Body;
using sondreltest::Client;
using sondreltest::DataLinesTo;
using sondreltest::DropSteps;
using sondreltest::Received;
using sondreltest::ReceiveDrop;
using sondreltest::Recorder;
using sondreltest::RunSteps;
using sondreltest::Server;
using sondreltest::World;

// A long drop at real time (a Deep Blue probe to 760 m, about two minutes),
// three clients: every client gets every DATA line, in order, each the
// recorder's line converted as the simulator's drop log says. Prints the
// lag from the recorder writing a line to the first client having it, and
// what sondrel used meanwhile.
TEST(SondrelRealTime, LongDropReachesEveryClientLineByLine) {
  World world(1.0);
  Recorder recorder(world, {"--model", "pelio", "--insert-delay", "100", "--drop-log", world.path("droplog"),
                            "--transcript", world.path("transcript")});
  ASSERT_TRUE(recorder.ready());
  Server server(world);
  server.start();
  ASSERT_TRUE(server.waitServing()) << server.errors().toStdString();
  Client a(server.port()), b(server.port()), c(server.port());
  ASSERT_TRUE(a.Connected() && b.Connected() && c.Connected());

  const double zmax = 760.0;
  RunSteps(a, recorder, DropSteps("DEEPBLUE", "DeepBlue", zmax));
  if (::testing::Test::HasFatalFailure()) return;
  const oxartest::ProcessUsage before = oxartest::processUsage(server.pid());
  const long long launched = sondreltest::utcMsOfDay();
  const int expected = DataLinesTo(zmax);
  const std::vector<Received> got = ReceiveDrop({&a, &b, &c}, recorder, expected, 240000, 1000);
  const oxartest::ProcessUsage after = oxartest::processUsage(server.pid());
  const double seconds = static_cast<double>(sondreltest::utcMsOfDay() - launched) / 1000.0;

  const auto drops = oxartest::readDropLog(world.path("droplog"));
  ASSERT_EQ(drops.size(), 1u);
  std::map<int, oxartest::LoggedSample> bySample;
  for (const auto& s : drops[0]) bySample[s.sample] = s;
  const std::vector<std::string>& data = got[0].frames;
  ASSERT_EQ(static_cast<int>(data.size()), expected) << "lines lost or added";
  EXPECT_EQ(got[1].frames, data);
  EXPECT_EQ(got[2].frames, data);
  for (int i = 0; i < expected; ++i) {
    ASSERT_EQ(data[i].substr(0, 4), "DATA") << data[i];
    const ostrel_test::DataLine d = ostrel_test::parseDataLine(Body(data[i]));
    ASSERT_TRUE(d.ok) << data[i];
    EXPECT_EQ(d.n, i + 1);
    ASSERT_TRUE(bySample.count(d.n)) << d.n;
    const oxartest::LoggedSample& s = bySample[d.n];
    EXPECT_NEAR(d.depth, s.depth, 0.006) << data[i];
    EXPECT_NEAR(d.value, s.value, 0.002) << data[i];
    EXPECT_NEAR(d.raw, s.raw, 0.05) << data[i];
    EXPECT_EQ(d.time, ostrel_test::sampleTime(d.n));
  }

  // The k-th data line the recorder wrote is DATA line k - 1.
  const std::vector<long long> written = sondreltest::recorderDataLinesWritten(world.path("transcript"));
  ASSERT_EQ(static_cast<int>(written.size()), expected + 1);
  std::vector<long long> lag;
  for (int i = 0; i < expected; ++i) lag.push_back(got[0].utcMs[i] - written[i + 1]);
  std::sort(lag.begin(), lag.end());
  EXPECT_GE(lag.front(), 0);
  const double cpuShare = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
  std::printf("%d DATA lines to 3 clients in %.1f s: lag median %lld ms, p99 %lld ms, max %lld ms; sondrel %.2f %% of a "
              "core, resident %ld KiB (peak %ld KiB)\n",
              expected, seconds, lag[lag.size() / 2], lag[lag.size() * 99 / 100], lag.back(), cpuShare, after.rssKb,
              after.peakRssKb);
  ::testing::Test::RecordProperty("lag_median_ms", static_cast<int>(lag[lag.size() / 2]));
  ::testing::Test::RecordProperty("lag_max_ms", static_cast<int>(lag.back()));
}

}  // namespace
