#pragma once
// A worker thread with its own message queue and thread-bound timers.
//
// Other threads post messages to it (in order, asynchronously); its timers
// tick on the worker. Subclasses override the hooks below. A subclass must
// call stop() in its own destructor, so that no hook runs on a half-destroyed
// object.
#include <QThread>
#include <memory>

#include "platform/msgtarget.h"
#include "platform/platform_export.h"

namespace plat {

class PLATFORM_API WorkerThread {
 public:
  WorkerThread();
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread. Messages posted before the thread runs are kept and
  // delivered after initInstance().
  bool start(QThread::Priority priority = QThread::InheritPriority);
  // Ends the message loop, runs exitInstance() on the worker and joins it.
  void stop();
  bool isRunning() const;

  bool postMessage(unsigned msg, qintptr wParam = 0, qintptr lParam = 0);
  TargetHandle handle() const;
  // The worker's own target, for its timers (setTimer/killTimer).
  MessageTarget* target() const;
  bool isCurrentThread() const;

 protected:
  // Runs on the worker before its message loop; false ends the thread.
  virtual bool initInstance() { return true; }
  // Runs on the worker after its message loop.
  virtual void exitInstance() {}
  virtual void onMessage(unsigned msg, qintptr wParam, qintptr lParam);
  virtual void onTimer(unsigned id);

 private:
  class Thread;
  std::unique_ptr<Thread> thread_;
  MessageTarget* target_;
};

}  // namespace plat
