// Test entry for the programs that load ostrel: a private test world,
// a Qt application object on the main thread (the host thread), and the
// world removed at the end. Started with
// OSTREL_TEST_LAUNCHING_HOST set, the program is a host that launches a drop
// and waits to be killed (the parent's world, named mutexes of its own).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host.h"

#ifndef OSTREL_TEST_TIME_SCALE
#define OSTREL_TEST_TIME_SCALE 1.0
#endif

int main(int argc, char** argv) {
  // A child a test starts, to be killed in the middle of a drop.
  if (std::getenv(ostrel_test::kLaunchingHostVariable)) {
    QCoreApplication app(argc, argv);
    return ostrel_test::runLaunchingHost();
  }
  ostrel_test::enterWorld(OSTREL_TEST_TIME_SCALE);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  ostrel_test::leaveWorld();
  return result;
}
