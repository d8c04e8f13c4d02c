// Test entry for the programs that load ostrel (library ostrel_testhost,
// with host.*): a private test world at the program's kTestTimeScale,
// a Qt application object on the main thread (the host thread), and the
// world removed at the end. Started with
// OSTREL_TEST_LAUNCHING_HOST set, the program is a host that launches a drop
// and waits to be killed (the parent's world, named mutexes of its own).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host.h"

int main(int argc, char** argv) {
  // A child a test starts, to be killed in the middle of a drop.
  if (std::getenv(ostrel_test::kLaunchingHostVariable)) {
    QCoreApplication app(argc, argv);
    return ostrel_test::runLaunchingHost();
  }
  ostrel_test::enterWorld(ostrel_test::kTestTimeScale);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  ostrel_test::leaveWorld();
  return result;
}
