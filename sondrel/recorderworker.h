#pragma once
// RecorderWorker: a thread that hands sondrel's client messages to the
// recorder interface library, one at a time, in the order they came, so
// that the user-interface thread never waits for a recorder exchange.
//
// sondrel runs two: the continuation worker (every MessageCONT; its event
// loop also runs the library's drop timer, which belongs to the thread that
// sent "Commence launch") and the request worker (every MessageRQST), so a
// request is answered while a step runs. The instrument submits on the
// user-interface thread; after each call the worker posts `doneMsg` to the
// instrument's target there, which drains the library's answers at once.
// The continuation worker also posts it whenever its event loop has run the
// library's drop timer, so the DATA lines of a drop go out as they are made.
//
// Each call holds the link it was submitted with, so a link replaced by
// File > New meanwhile lives until that call has returned.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/workerthread.h"

class CBanduPelioLink;

class RecorderWorker : public plat::WorkerThread {
 public:
  enum class Kind { Continuation, Request };

  RecorderWorker(Kind kind, plat::TargetHandle done, unsigned doneMsg);
  // finish() without a bound.
  ~RecorderWorker() override;

  // User-interface thread: queues one call of the library for `clientId`
  // with the text (copied).
  void submit(std::shared_ptr<CBanduPelioLink> link, int clientId, const char* text);
  // User-interface thread: drops the calls still queued, waits up to `ms`
  // (real milliseconds; negative: without a bound) for a call that runs,
  // then ends the thread. False when the call did not return in time: the
  // thread is then left running.
  bool finish(int ms);
  // A call is running or queued.
  bool busy() const;

 protected:
  // Names the thread ("sondrel-cont", "sondrel-rqst") for ps and top; the
  // continuation worker's loop reports each of its runs (see above).
  bool initInstance() override;
  void onMessage(unsigned msg, qintptr wParam, qintptr lParam) override;

 private:
  struct Call {
    std::shared_ptr<CBanduPelioLink> link;
    int clientId;
    std::string text;
  };

  const Kind kind_;
  const plat::TargetHandle done_;
  const unsigned doneMsg_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Call> calls_;
  bool running_ = false;
  bool finishing_ = false;
};
