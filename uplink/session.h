#pragma once
// One piece of work with corvane: the connection, the commands and their
// answers, and the reports of the transmission followed to their end
// (transmit), the two queries (--status), or a mailbox check.
//
// The uplink program runs one; xbtdrop's --send runs one per report (the
// library uplink_session). Progress goes to standard output, failures to
// standard error as "<program>: <reason>" (Options::program).
//
// Runs on the program's main thread; every wait runs the event loop and is
// measured in the suite's time (OXAR_TIME_SCALE).
#include <functional>
#include <optional>
#include <string>

#include "uplink/options.h"
#include "xbtclient/corvanesession.h"

namespace uplink {

using Frame = xbtclient::Frame;

class Session {
 public:
  // `data`: the record to send (transmit only).
  Session(const Options& options, std::string data);
  // Does the work; the exit status (see --help).
  int Run();
  // Ends the current wait (SIGINT, SIGTERM).
  void Interrupt() { interrupted_ = true; }
  // Why Run failed (empty after a success).
  const QString& Failure() const { return failure_; }
  // Transmit: the SBD messages that reached the gateway during the run.
  int SentMessages() const { return sent_; }

 private:
  bool Connect();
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
  int Seconds() const { return o_.timeoutS * 1000; }

  const Options& o_;
  std::string data_;
  QString label_;
  bool interrupted_ = false;
  xbtclient::CorvaneSession client_{interrupted_};
  QString failure_;
  int sent_ = 0;
};

}  // namespace uplink
