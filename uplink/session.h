#pragma once
// One piece of work with corvane: the connection, the commands and their
// answers, and the reports of the transmission followed to their end
// (transmit), the two queries (--status), or a mailbox check.
//
// Runs on the program's main thread; every wait runs the event loop and is
// measured in the suite's time (OXAR_TIME_SCALE).
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/framing.h"
#include "uplink/options.h"

namespace uplink {

struct Frame {
  std::string head;  // as sent, 4 characters
  std::string body;
};

class Session {
 public:
  // `data`: the record to send (transmit only).
  Session(const Options& options, std::string data);
  // Does the work; the exit status (see --help).
  int Run();
  // Ends the current wait (SIGINT, SIGTERM).
  void Interrupt() { interrupted_ = true; }

 private:
  bool Connect();
  void Send(const char* head, const std::string& body);
  // Runs the event loop until done() holds, the connection is lost or
  // garbled, the session is interrupted, or ms of suite time have passed.
  bool Wait(const std::function<bool()>& done, int ms);
  // The next frame with this head (any case); INFO reports that come
  // meanwhile go to `report`.
  std::optional<Frame> Next(const char* head, int ms, const std::function<bool(const std::string&)>& isAnswer = {});
  // A command and its answer under `head`; empty after Fail.
  std::optional<std::string> Command(const char* head, const std::string& body, const char* answerHead,
                                     const std::function<bool(const std::string&)>& isAnswer = {});
  bool SetUp();
  int Transmit();
  int Status();
  int CheckMailbox();
  // Prints a report of corvane, indented.
  void Print(const std::string& body);
  // Records the failure (the first one counts); always false.
  bool Fail(const QString& why);
  int Failed();
  void TakeBytes();
  int Seconds() const { return o_.timeoutS * 1000; }

  const Options& o_;
  std::string data_;
  QString label_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  std::deque<Frame> frames_;
  bool closed_ = false;
  bool garbled_ = false;
  bool interrupted_ = false;
  QString failure_;
};

}  // namespace uplink
