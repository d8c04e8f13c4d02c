#include <gtest/gtest.h>

#include <chrono>

#include "platform/timing.h"

namespace {

class TimeScale : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = plat::timeScale(); }
  void TearDown() override { plat::setTimeScale(saved_); }
  double saved_ = 1.0;
};

TEST_F(TimeScale, ScalesIntervalsButNeverToZero) {
  plat::setTimeScale(0.01);
  EXPECT_EQ(plat::scaledMs(200000), 2000);
  EXPECT_EQ(plat::scaledMs(10), 1);
  EXPECT_EQ(plat::scaledMs(0), 0);
  plat::setTimeScale(1.0);
  EXPECT_EQ(plat::scaledMs(1234), 1234);
}

TEST_F(TimeScale, RefusesNonsenseScales) {
  plat::setTimeScale(0.5);
  plat::setTimeScale(0.0);
  plat::setTimeScale(-3.0);
  EXPECT_DOUBLE_EQ(plat::timeScale(), 0.5);
}

TEST_F(TimeScale, WaitAndClockFollowTheScale) {
  plat::setTimeScale(0.01);
  const auto start = std::chrono::steady_clock::now();
  const auto tickStart = plat::tickMs();
  plat::waitMs(5000);  // 50 ms of real time
  const auto real = std::chrono::steady_clock::now() - start;
  EXPECT_GE(real, std::chrono::milliseconds(50));
  EXPECT_LT(real, std::chrono::milliseconds(2000));
  // The suite clock saw (about) the five seconds the suite asked for.
  EXPECT_GE(plat::tickMs() - tickStart, 4900u);
}

}  // namespace
