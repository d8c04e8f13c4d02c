#pragma once
// One drop through sondrel: the connection, the steps of the drop with
// their answers, the data lines and the profile file.
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "options.h"
#include "platform/framing.h"
#include "profile.h"

namespace xbtdrop {

struct Frame {
  std::string head;  // as sent, 4 characters
  std::string body;
};

class Session {
 public:
  explicit Session(const Options& options);
  // Runs the drop; the exit status (0 the whole drop, 1 a failure, 130
  // interrupted).
  int Run();
  // Ends the current wait: the drop is given up (SIGINT, SIGTERM).
  void Interrupt() { interrupted_ = true; }

 private:
  bool Connect();
  void Send(const char* head, const std::string& body);
  // Runs the event loop until done() holds, the connection is lost, the
  // session is interrupted, or ms of suite time have passed.
  bool Wait(const std::function<bool()>& done, int ms);
  // The next frame whose head is `head` (any case); frames with other heads
  // are passed to `other` (if given) and otherwise dropped.
  std::optional<Frame> Next(const char* head, int ms, const std::function<void(const Frame&)>& other = {});
  // A continuation and its answer; empty (after Fail) when none came.
  std::optional<std::string> Continue(const std::string& text);
  // A step that must be answered with `expected` (or, with `contains`,
  // an answer containing it). Prints its line; false after Fail.
  bool Step(int number, const QString& title, const std::string& text, const std::string& expected,
            bool contains = false);
  bool WaitForInsertion();
  bool RecordDrop();
  void AbortDrop();
  void TakeBytes();
  // Records the failure (the first one counts); always false.
  bool Fail(const QString& why);
  QString Explain(const std::string& answer) const;
  QString OutputPath() const;
  void Progress(const Row& row);

  const Options& o_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  std::deque<Frame> frames_;
  bool closed_ = false;
  bool garbled_ = false;
  bool interrupted_ = false;
  bool launched_ = false;
  QString failure_;
  Profile profile_;
  double nextProgress_ = 0;
  QString path_;
};

}  // namespace xbtdrop
