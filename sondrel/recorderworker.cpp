#include "sondrel/recorderworker.h"

#include <pthread.h>

#include <QAbstractEventDispatcher>
#include <chrono>

#include "platform/msgtarget.h"
#include "sondrel/bandupeliolink.h"

namespace {
// The message that wakes the worker for its next call.
constexpr unsigned kCallMsg = plat::kUserMessage + 1;
}  // namespace

RecorderWorker::RecorderWorker(Kind kind, plat::TargetHandle done, unsigned doneMsg)
    : kind_(kind), done_(done), doneMsg_(doneMsg) {
  start();
}

RecorderWorker::~RecorderWorker() { finish(-1); }

void RecorderWorker::submit(std::shared_ptr<CBanduPelioLink> link, int clientId, const char* text) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finishing_) return;
    calls_.push_back(Call{std::move(link), clientId, text ? text : ""});
  }
  postMessage(kCallMsg);
}

bool RecorderWorker::initInstance() {
  pthread_setname_np(pthread_self(), kind_ == Kind::Continuation ? "sondrel-cont" : "sondrel-rqst");
  // The library's drop timer ticks in this thread's event loop and queues
  // the DATA lines there: each time the loop has run something and goes to
  // sleep, the answers are read, without waiting for the read timer. With
  // nothing to run the loop sleeps, and nothing is posted.
  if (kind_ == Kind::Continuation) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
      QObject::connect(
          dispatcher, &QAbstractEventDispatcher::aboutToBlock, target(),
          [this] { plat::MessageTarget::post(done_, doneMsg_); }, Qt::DirectConnection);
    }
  }
  return true;
}

bool RecorderWorker::busy() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return running_ || !calls_.empty();
}

void RecorderWorker::onMessage(unsigned msg, qintptr, qintptr) {
  if (msg != kCallMsg) return;
  Call call;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.empty() || finishing_) return;
    call = std::move(calls_.front());
    calls_.pop_front();
    running_ = true;
  }
  if (call.link) {
    // The library does not keep the text; it may change it in place.
    if (kind_ == Kind::Continuation)
      call.link->LinkMessageCONT(call.clientId, call.text.data());
    else
      call.link->LinkMessageRQST(call.clientId, call.text.data());
  }
  call.link.reset();  // a replaced link goes here, on the worker
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  idle_.notify_all();
  plat::MessageTarget::post(done_, doneMsg_);
}

bool RecorderWorker::finish(int ms) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    calls_.clear();
    const auto done = [this] { return !running_; };
    if (ms < 0)
      idle_.wait(lock, done);
    else if (!idle_.wait_for(lock, std::chrono::milliseconds(ms), done))
      return false;
  }
  stop();
  return true;
}
