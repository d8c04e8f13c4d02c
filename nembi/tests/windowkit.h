#pragma once
// The window tests' fixture: nembi's main window opened as the program
// opens it, in the test process's world (entered by main_window.cpp), with
// a `devsim recorder` when asked for. Used on the test's main thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <memory>

#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/uidriver.h"
#include "platform/tests/support/world.h"

// The world main() entered.
extern const oxartest::World* gWorld;

namespace nembitest {

// Long enough for a wizard time-out (60 ticks of 500 ms at scale 0.2) and
// a hardware query that finds nothing.
constexpr int kWait = 30000;

class NembiWindow : public ::testing::Test {
 protected:
  // A window opened as the program opens it, with `recorder` running.
  void open(const QStringList& recorderArgs) {
    if (!recorderArgs.isEmpty()) {
      recorder_ = std::make_unique<oxartest::SimProcess>(world(), QStringLiteral("recorder"), recorderArgs);
      ASSERT_TRUE(recorder_->ready());
    }
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
    view()->OnInitialUpdate();
  }
  void TearDown() override {
    if (frame_) view()->OnExit();
    frame_.reset();
    recorder_.reset();
  }
  // The test process's own world (entered by main), shared with the simulators.
  static const oxartest::World& world() { return *gWorld; }
  CPelioIFView* view() { return frame_->View(); }
  QPushButton* button(const char* id) { return uidriver::Child<QPushButton>(view(), id); }
  void click(const char* id) { button(id)->click(); }
  bool waitState(int state) { return loopclient::PumpUntil([&] { return view()->WizardState() == state; }, kWait); }
  bool waitLog(const QString& part) { return loopclient::PumpUntil([&] { return view()->LogText().contains(part); }, kWait); }
  // Start, Next (direct mode), Next (watch for the prompt), Next (walk the
  // menu): true once the recorder's settings are shown.
  bool wizardToSettings() {
    click("1023");
    if (view()->WizardState() != 1) return false;
    click("1025");
    if (view()->WizardState() != 2) return false;
    click("1025");
    if (!waitState(3)) return false;
    click("1025");
    return loopclient::PumpUntil(
        [&] { return uidriver::Child<QLabel>(view(), "1042")->text().startsWith(QLatin1String("Current")); }, kWait);
  }
  QString lastLogLine() {
    QStringList lines = view()->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
  }

  std::unique_ptr<oxartest::SimProcess> recorder_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace nembitest
