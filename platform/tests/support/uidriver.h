#pragma once
// Test support for driving the servers' windows and dialogs on the offscreen
// display with Qt's test tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/msgtarget.h"

namespace uidriver {

// The child of w with this object name (the suite's dialog and control ids);
// the test fails when there is none.
template <class T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A click on a check box's indicator.
inline void ClickBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Runs the steps, one a tick, from inside the event loop of the first modal
// dialog of type T that comes up (so that what a step causes is delivered
// before the next step runs).
template <class T>
void WhenModal(std::vector<std::function<void(T*)>> steps) {
  // Owned by the application too, so a watch whose dialog never came up goes
  // with it at the end instead of outliving every event loop.
  auto* poll = new plat::MessageTarget(QCoreApplication::instance());
  auto next = std::make_shared<std::size_t>(0);
  poll->setTimerHandler([poll, steps, next](unsigned) {
    T* dlg = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!dlg || *next >= steps.size()) return;
    steps[(*next)++](dlg);
    if (*next == steps.size()) {
      poll->killAllTimers();
      poll->deleteLater();
    }
  });
  poll->setTimer(1, 1);
}

}  // namespace uidriver
