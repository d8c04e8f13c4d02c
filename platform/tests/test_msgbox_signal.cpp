#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <vector>

#include "platform/msgbox.h"
#include "platform/termsignal.h"

namespace {

TEST(MessageBox, HeadlessProgramsWriteToStandardErrorAndReturnAtOnce) {
  ASSERT_FALSE(plat::displayPresent());  // a QCoreApplication has no display
  plat::setProgramTitle("Sondrel");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plat::messageBox("mutex fail\rCXBTusb::InitCXBTusb()"), plat::kIdOk);
  EXPECT_EQ(plat::messageBox("Failed to connect to server\nTry again?", plat::BoxKind::YesNo), plat::kIdNo);
  EXPECT_EQ(plat::messageBox("send error", plat::BoxKind::Ok, "Mesorb"), plat::kIdOk);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Sondrel: mutex fail\nCXBTusb::InitCXBTusb()\n"
            "Sondrel: Failed to connect to server\nTry again?\n"
            "Mesorb: send error\n");
}

TEST(Signals, RunTheirHandlersOnTheEventLoop) {
  std::vector<int> seen;
  plat::onTerminationSignal([&](int sig) { seen.push_back(sig); });
  plat::onSignal(SIGUSR1, [&](int sig) { seen.push_back(-sig); });
  for (int sig : {SIGTERM, SIGUSR1, SIGINT}) ASSERT_EQ(raise(sig), 0);
  EXPECT_TRUE(seen.empty());  // never inside the signal handler
  QDeadlineTimer deadline(5000);
  while (seen.size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, -SIGUSR1, SIGINT}));
  // An empty handler ignores the signal from then on.
  plat::onSignal(SIGUSR1, {});
  ASSERT_EQ(raise(SIGUSR1), 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(seen.size(), 3u);
  plat::onTerminationSignal({});
}

}  // namespace
