// Message boxes with a display: a real modal box on the offscreen platform
// (OXAR_HEADLESS=0 shows boxes there), driven from inside its own event
// loop. Boxes never nest, and a box asked for by another thread is shown on
// the user-interface thread later.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <thread>

#include "platform/msgbox.h"
#include "platform/msgtarget.h"

namespace {

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Runs `step` once, from inside the event loop of the first modal box that
// comes up.
void WhenBoxOpen(std::function<void(QMessageBox*)> step) {
  auto* poll = new plat::MessageTarget;
  poll->setTimerHandler([poll, step](unsigned) {
    QMessageBox* box = OpenBox();
    if (!box) return;
    poll->killAllTimers();
    poll->deleteLater();
    step(box);
  });
  poll->setTimer(1, 1);
}

void Press(QMessageBox* box, QMessageBox::StandardButton which) {
  QAbstractButton* b = box->button(which);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

TEST(MessageBoxWithDisplay, ABoxAskedForWhileOneIsOpenGoesToStandardError) {
  ASSERT_TRUE(plat::displayPresent());
  plat::setProgramTitle("Sondrel");
  QString shownTitle, shownText;
  int nested = -1;
  std::string nestedErr;
  WhenBoxOpen([&](QMessageBox* box) {
    shownTitle = box->windowTitle();
    shownText = box->text();
    ::testing::internal::CaptureStderr();
    nested = plat::messageBox("CBanduPelioLink::ReadFullMsg\nGetProcAddress ReadFullMsg failed", plat::BoxKind::YesNo);
    nestedErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(OpenBox(), box) << "no second box";
    Press(box, QMessageBox::Ok);
  });
  EXPECT_EQ(plat::messageBox("receive error\r\nconnection will be closed"), plat::kIdOk);
  EXPECT_EQ(shownTitle, "Sondrel");
  EXPECT_EQ(shownText, "receive error\r\nconnection will be closed");
  EXPECT_EQ(nested, plat::kIdNo);
  EXPECT_EQ(nestedErr, "Sondrel: CBanduPelioLink::ReadFullMsg\nGetProcAddress ReadFullMsg failed\n");
  // Closed, the next one is a box again.
  WhenBoxOpen([](QMessageBox* box) { Press(box, QMessageBox::Yes); });
  EXPECT_EQ(plat::messageBox("Try again?", plat::BoxKind::YesNo, "Colpex"), plat::kIdYes);
}

TEST(MessageBoxWithDisplay, ABoxFromAnotherThreadIsShownOnTheUserInterfaceThreadLater) {
  int answer = -1;
  std::thread worker([&] { answer = plat::messageBox("send error", plat::BoxKind::YesNo, "Mesorb"); });
  worker.join();
  EXPECT_EQ(answer, plat::kIdNo) << "the default at once";
  QString text;
  WhenBoxOpen([&](QMessageBox* box) {
    text = box->text();
    Press(box, QMessageBox::Yes);
  });
  QDeadlineTimer deadline(5000);
  while (text.isEmpty() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(text, "send error");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("OXAR_HEADLESS", "0");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
