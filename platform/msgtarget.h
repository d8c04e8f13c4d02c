#pragma once
// Message targets: the window-like objects of the suite.
//
// A MessageTarget lives on the thread that owns it (the thread it was created
// on, or moved to) and receives there, from that thread's Qt event loop:
//  - posted messages: a message number and two integer parameters, delivered
//    in the order they were posted and never synchronously, even when posted
//    from the owning thread itself;
//  - numbered timers: setTimer(id, ms) starts timer `id` (restarting it when it
//    runs already); killTimer of an unknown id is harmless; ticks arrive on
//    the owning thread.
//
// A target is known to other code (and other shared libraries) by an opaque
// handle. Posting through a handle is safe from any thread and simply fails
// once the target is gone; handles are never reused.
#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "platform/platform_export.h"

namespace plat {

using TargetHandle = void*;

// First message number free for the suite's own messages.
constexpr unsigned kUserMessage = 0x400;

class PLATFORM_API MessageTarget : public QObject {
 public:
  using MessageHandler = std::function<void(unsigned msg, qintptr wParam, qintptr lParam)>;
  using TimerHandler = std::function<void(unsigned id)>;

  explicit MessageTarget(QObject* parent = nullptr);
  ~MessageTarget() override;

  TargetHandle handle() const { return handle_; }

  // Queues a message for the target behind `handle`. False when no such
  // target exists (any more).
  static bool post(TargetHandle handle, unsigned msg, qintptr wParam = 0, qintptr lParam = 0);
  bool post(unsigned msg, qintptr wParam = 0, qintptr lParam = 0);

  // Starts (or restarts) timer `id` with the given interval in suite
  // milliseconds (scaled). id 0 allocates a fresh id. Returns the id, 0 on a
  // negative interval. May be called from any thread: the timer always
  // belongs to the owning thread.
  unsigned setTimer(unsigned id, int intervalMs);
  // Stops timer `id`; true when it was running (owning thread), or when a
  // stop was queued (other threads).
  bool killTimer(unsigned id);
  // Stops every timer of the target (owning thread only).
  void killAllTimers();

  // Alternatives to overriding messageReceived()/timerFired().
  void setMessageHandler(MessageHandler handler) { onMessage_ = std::move(handler); }
  void setTimerHandler(TimerHandler handler) { onTimer_ = std::move(handler); }

 protected:
  virtual void messageReceived(unsigned msg, qintptr wParam, qintptr lParam);
  virtual void timerFired(unsigned id);

  bool event(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  void startOwnTimer(unsigned id, int realMs);
  bool stopOwnTimer(unsigned id);

  TargetHandle handle_;
  MessageHandler onMessage_;
  TimerHandler onTimer_;
  // Our timer id -> Qt timer id, and back. Touched on the owning thread only.
  std::vector<std::pair<unsigned, int>> timers_;
};

}  // namespace plat
