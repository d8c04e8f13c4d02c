#include "platform/msgtarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/timing.h"

namespace plat {
namespace {

// Handles are serial numbers, never reused, so a handle kept by a library
// after its target died can never reach a new target at the same address.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::uintptr_t, MessageTarget*>& registry() {
  static std::unordered_map<std::uintptr_t, MessageTarget*> r;
  return r;
}
std::atomic<std::uintptr_t> nextHandle{1};
// Ids handed out for setTimer(0, ...); far above the fixed ids programs use.
std::atomic<unsigned> nextTimerId{0x10000};

int messageEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

class PostedMessage : public QEvent {
 public:
  PostedMessage(unsigned msg, qintptr w, qintptr l)
      : QEvent(static_cast<QEvent::Type>(messageEventType())), msg(msg), wParam(w), lParam(l) {}
  unsigned msg;
  qintptr wParam;
  qintptr lParam;
};

}  // namespace

MessageTarget::MessageTarget(QObject* parent)
    : QObject(parent), handle_(reinterpret_cast<TargetHandle>(nextHandle.fetch_add(1))) {
  std::lock_guard lock(registryMutex());
  registry().emplace(reinterpret_cast<std::uintptr_t>(handle_), this);
}

MessageTarget::~MessageTarget() {
  // Leave the registry before QObject's destructor drops pending events, so
  // that a post racing with destruction either lands first or fails.
  std::lock_guard lock(registryMutex());
  registry().erase(reinterpret_cast<std::uintptr_t>(handle_));
}

bool MessageTarget::post(TargetHandle handle, unsigned msg, qintptr wParam, qintptr lParam) {
  std::lock_guard lock(registryMutex());
  const auto it = registry().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == registry().end()) return false;
  QCoreApplication::postEvent(it->second, new PostedMessage(msg, wParam, lParam));
  return true;
}

bool MessageTarget::post(unsigned msg, qintptr wParam, qintptr lParam) {
  return post(handle_, msg, wParam, lParam);
}

unsigned MessageTarget::setTimer(unsigned id, int intervalMs) {
  if (intervalMs < 0) return 0;
  if (id == 0) id = nextTimerId.fetch_add(1);
  const int realMs = intervalMs == 0 ? 1 : scaledMs(intervalMs);
  if (QThread::currentThread() == thread()) {
    startOwnTimer(id, realMs);
  } else {
    QMetaObject::invokeMethod(this, [this, id, realMs] { startOwnTimer(id, realMs); }, Qt::QueuedConnection);
  }
  return id;
}

bool MessageTarget::killTimer(unsigned id) {
  if (QThread::currentThread() == thread()) return stopOwnTimer(id);
  QMetaObject::invokeMethod(this, [this, id] { stopOwnTimer(id); }, Qt::QueuedConnection);
  return true;
}

void MessageTarget::startOwnTimer(unsigned id, int realMs) {
  stopOwnTimer(id);
  const int qtId = QObject::startTimer(realMs, Qt::PreciseTimer);
  if (qtId != 0) timers_.emplace_back(id, qtId);
}

bool MessageTarget::stopOwnTimer(unsigned id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first == id) {
      QObject::killTimer(it->second);
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

void MessageTarget::killAllTimers() {
  for (const auto& [id, qtId] : timers_) QObject::killTimer(qtId);
  timers_.clear();
}

void MessageTarget::messageReceived(unsigned msg, qintptr wParam, qintptr lParam) {
  if (onMessage_) onMessage_(msg, wParam, lParam);
}

void MessageTarget::timerFired(unsigned id) {
  if (onTimer_) onTimer_(id);
}

bool MessageTarget::event(QEvent* e) {
  if (e->type() == messageEventType()) {
    auto* m = static_cast<PostedMessage*>(e);
    messageReceived(m->msg, m->wParam, m->lParam);
    return true;
  }
  return QObject::event(e);
}

void MessageTarget::timerEvent(QTimerEvent* e) {
  for (const auto& [id, qtId] : timers_) {
    if (qtId == e->timerId()) {
      timerFired(id);
      return;
    }
  }
}

}  // namespace plat
