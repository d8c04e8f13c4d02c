#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/msgtarget.h"
#include "platform/workerthread.h"

namespace {

// Runs the calling thread's event loop until `done` holds or 5 s pass.
template <typename Pred>
bool spinUntil(Pred done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct Received {
  unsigned msg;
  qintptr w;
  qintptr l;
};

TEST(MessageTarget, DeliversPostedMessagesInOrderAndNeverSynchronously) {
  plat::MessageTarget target;
  std::vector<Received> got;
  target.setMessageHandler([&](unsigned m, qintptr w, qintptr l) { got.push_back({m, w, l}); });
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(target.post(0x800A, i, -i));
  EXPECT_TRUE(got.empty());  // nothing before the loop runs
  ASSERT_TRUE(spinUntil([&] { return got.size() == 50; }));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(got[i].msg, 0x800Au);
    EXPECT_EQ(got[i].w, i);
    EXPECT_EQ(got[i].l, -i);
  }
}

TEST(MessageTarget, HandlesWorkFromOtherThreadsAndFailAfterTheTargetDies) {
  auto* target = new plat::MessageTarget;
  std::atomic<int> count{0};
  std::vector<qintptr> order;
  target->setMessageHandler([&](unsigned, qintptr w, qintptr) {
    order.push_back(w);
    ++count;
  });
  const plat::TargetHandle handle = target->handle();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([handle, t] {
      for (int i = 0; i < 100; ++i) plat::MessageTarget::post(handle, 0x402, t * 1000 + i, 0);
    });
  }
  for (auto& p : posters) p.join();
  ASSERT_TRUE(spinUntil([&] { return count == 400; }));
  // Each poster's messages keep their order.
  std::vector<qintptr> last(4, -1);
  for (qintptr w : order) {
    const auto poster = static_cast<size_t>(w / 1000);
    EXPECT_GT(w % 1000, last[poster]);
    last[poster] = w % 1000;
  }
  delete target;
  EXPECT_FALSE(plat::MessageTarget::post(handle, 0x402, 0, 0));
  // A new target never takes over an old handle.
  plat::MessageTarget other;
  EXPECT_NE(other.handle(), handle);
  EXPECT_FALSE(plat::MessageTarget::post(nullptr, 1, 0, 0));
}

TEST(MessageTarget, TimersTickRestartAndStop) {
  plat::MessageTarget target;
  std::vector<unsigned> ticks;
  target.setTimerHandler([&](unsigned id) {
    ticks.push_back(id);
    if (id == 1031) target.killTimer(1031);  // a one-shot, the usual way
  });
  EXPECT_FALSE(target.killTimer(4711));  // unknown id: harmless
  EXPECT_EQ(target.setTimer(1031, 20), 1031u);
  EXPECT_EQ(target.setTimer(1030, 10), 1030u);
  ASSERT_TRUE(spinUntil([&] { return std::count(ticks.begin(), ticks.end(), 1030u) >= 3; }));
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 1031u), 1);
  EXPECT_TRUE(target.killTimer(1030));
  // Restarting a running timer replaces it rather than adding a second one.
  ticks.clear();
  target.setTimer(1028, 30);
  target.setTimer(1028, 30);
  QThread::msleep(100);
  QCoreApplication::processEvents();
  target.killTimer(1028);
  EXPECT_LE(std::count(ticks.begin(), ticks.end(), 1028u), 1);
  // Id 0 hands out fresh ids.
  const unsigned a = target.setTimer(0, 1000);
  const unsigned b = target.setTimer(0, 1000);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  target.killTimer(a);
  target.killTimer(b);
}

class Recorder : public plat::WorkerThread {
 public:
  ~Recorder() override { stop(); }
  std::mutex m;
  std::vector<unsigned> messages;
  std::atomic<int> ticks{0};
  std::atomic<bool> initialised{false};
  std::atomic<bool> exited{false};
  std::atomic<bool> allOnWorker{true};

 protected:
  bool initInstance() override {
    initialised = true;
    return true;
  }
  void exitInstance() override { exited = true; }
  void onMessage(unsigned msg, qintptr wParam, qintptr) override {
    if (!isCurrentThread()) allOnWorker = false;
    std::lock_guard lock(m);
    messages.push_back(msg);
    if (msg == 1036) target()->setTimer(7, static_cast<int>(wParam));
    if (msg == 1035) target()->killTimer(7);
  }
  void onTimer(unsigned id) override {
    if (!isCurrentThread() || id != 7) allOnWorker = false;
    ++ticks;
  }
};

TEST(WorkerThread, KeepsMessagesPostedBeforeItRunsAndRunsItsOwnTimers) {
  Recorder worker;
  ASSERT_TRUE(worker.postMessage(1000));  // before the thread exists
  ASSERT_TRUE(worker.start(QThread::HighestPriority));
  EXPECT_FALSE(worker.start());  // once only
  for (unsigned m = 1001; m < 1100; ++m) worker.postMessage(m);
  worker.postMessage(1036, 10);
  QDeadlineTimer deadline(5000);
  while (worker.ticks < 3 && !deadline.hasExpired()) QThread::msleep(5);
  EXPECT_GE(worker.ticks.load(), 3);
  worker.postMessage(1035);
  worker.stop();
  EXPECT_TRUE(worker.initialised);
  EXPECT_TRUE(worker.exited);
  EXPECT_TRUE(worker.allOnWorker);
  std::lock_guard lock(worker.m);
  ASSERT_GE(worker.messages.size(), 100u);
  for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(worker.messages[i], 1000 + i);
}

TEST(WorkerThread, TimerStartedFromAnotherThreadBelongsToTheTarget) {
  Recorder worker;
  worker.start();
  // Started from this (main) thread: ticks still arrive on the worker.
  worker.target()->setTimer(7, 10);
  QDeadlineTimer deadline(5000);
  while (worker.ticks < 2 && !deadline.hasExpired()) QThread::msleep(5);
  worker.target()->killTimer(7);
  worker.stop();
  EXPECT_GE(worker.ticks.load(), 2);
  EXPECT_TRUE(worker.allOnWorker);
}

}  // namespace
