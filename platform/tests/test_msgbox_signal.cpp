#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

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

TEST(TerminationSignal, RunsTheHandlerOnTheEventLoop) {
  int seen = 0;
  plat::onTerminationSignal([&](int sig) { seen = sig; });
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(seen, 0);  // never inside the signal handler
  QDeadlineTimer deadline(5000);
  while (seen == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(seen, SIGTERM);
}

}  // namespace
