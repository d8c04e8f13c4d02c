#include "platform/workerthread.h"

namespace plat {

class WorkerThread::Thread : public QThread {
 public:
  explicit Thread(WorkerThread* owner) : owner_(owner) {}

 protected:
  void run() override {
    if (!owner_->initInstance()) {
      owner_->exitInstance();
      return;
    }
    exec();
    owner_->exitInstance();
    owner_->target_->killAllTimers();
  }

 private:
  WorkerThread* owner_;
};

WorkerThread::WorkerThread() : thread_(std::make_unique<Thread>(this)), target_(new MessageTarget) {
  // The target belongs to the worker from the start, so messages posted
  // before the thread runs wait in its queue.
  target_->moveToThread(thread_.get());
  target_->setMessageHandler([this](unsigned msg, qintptr w, qintptr l) { onMessage(msg, w, l); });
  target_->setTimerHandler([this](unsigned id) { onTimer(id); });
}

WorkerThread::~WorkerThread() {
  stop();
  delete target_;
}

bool WorkerThread::start(QThread::Priority priority) {
  if (thread_->isRunning() || thread_->isFinished()) return false;
  thread_->start(priority);
  return true;
}

void WorkerThread::stop() {
  if (!thread_->isRunning()) return;
  thread_->quit();
  thread_->wait();
}

bool WorkerThread::isRunning() const { return thread_->isRunning(); }

bool WorkerThread::postMessage(unsigned msg, qintptr wParam, qintptr lParam) {
  return target_->post(msg, wParam, lParam);
}

TargetHandle WorkerThread::handle() const { return target_->handle(); }

MessageTarget* WorkerThread::target() const { return target_; }

bool WorkerThread::isCurrentThread() const { return QThread::currentThread() == thread_.get(); }

void WorkerThread::onMessage(unsigned, qintptr, qintptr) {}

void WorkerThread::onTimer(unsigned) {}

}  // namespace plat
