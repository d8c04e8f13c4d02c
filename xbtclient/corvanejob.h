#pragma once
// One piece of work with corvane: the connection (checked to be corvane),
// the commands and their answers, and the reports of the transmission
// followed to their end (a record sent), the two queries (status), or a
// mailbox check.
//
// The uplink program runs one; xbtdrop's --send runs one per report. The
// progress lines (the steps, corvane's reports as they come) go to the
// owner's progress function; how the work ended is the result of Run(),
// with failure() (the reason) and message() (the mailbox's message): the
// program prints them.
//
// Runs on the program's main thread; every wait runs the event loop and is
// measured in the suite's time (OXAR_TIME_SCALE).
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "xbtclient/corvanereports.h"
#include "xbtclient/corvanesession.h"

namespace xbtclient {

enum class CorvaneWork { Transmit, Status, CheckMailbox };

struct CorvaneJobSettings {
  CorvaneWork mode = CorvaneWork::Transmit;
  QString host = QStringLiteral("127.0.0.1");
  int port = 58296;
  int connectTimeoutS = kConnectWindowS;     // a refused connection is tried again this long
  QString kind = QStringLiteral("Iridium");  // "Iridium" or "ARGOS", as sent in Configure
  bool ascii = false;                        // Iridium messages without header
  bool configure = true;                     // send Configure before the work
  QString label;                             // the record's label (transmit)
  QString position;                          // empty: corvane's default position
  int attempts = 3;                          // failed exchanges in a row before giving up; 0 never
  int timeoutS = 120;                        // longest silence of corvane
};

// The longest silence of corvane by default: an Iridium exchange reports
// every stage within a minute; a WildCat is heard at every slot, and its
// silence is reported after 200 s.
inline constexpr int kIridiumTimeoutS = 120;
inline constexpr int kArgosTimeoutS = 300;

// The most data bytes corvane keeps in one record, and its longest label
// and position.
inline constexpr int kMaxRecordBytes = 8101;
inline constexpr int kMaxLabel = 48;
inline constexpr int kMaxPosition = 10;

// How a piece of work ended.
inline constexpr int kJobDone = 0;         // sent; answered; a message read
inline constexpr int kJobFailed = 1;       // failure() says why
inline constexpr int kJobNoMessage = 3;    // a mailbox check found none
inline constexpr int kJobInterrupted = 130;

class CorvaneJob {
 public:
  // `data`: the record to send (transmit only).
  CorvaneJob(const CorvaneJobSettings& settings, std::string data);
  // Where the progress lines go (none: they are dropped).
  void setProgress(std::function<void(const QString&)> progress) { progress_ = std::move(progress); }
  // Does the work; one of the kJob results.
  int Run();
  // Ends the current wait (SIGINT, SIGTERM).
  void Interrupt() { interrupted_ = true; }
  // Why Run did not end in kJobDone: "port 58295 is sondrel, not corvane",
  // "no message waiting at the gateway", "interrupted; corvane goes on
  // with the record", ...
  const QString& Failure() const { return failure_; }
  // CheckMailbox: the message read from the gateway.
  const std::string& Message() const { return message_; }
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
  // Takes corvane's INFO reports as they come (other frames are passed
  // over) and gives each, read and as sent, to `take` until it says the job
  // is decided (true). False when the job was not decided: nothing came for
  // the time-out, the connection ended or was garbled, or the run was
  // interrupted.
  bool FollowReports(const std::function<bool(const Report&, const std::string&)>& take);
  void Say(const QString& text);
  // Prints a report of corvane, indented.
  void Print(const std::string& body);
  // Records the failure (the first one counts); always false.
  bool Fail(const QString& why);
  int Failed() const { return interrupted_ ? kJobInterrupted : kJobFailed; }
  int Seconds() const { return o_.timeoutS * 1000; }

  const CorvaneJobSettings o_;
  std::string data_;
  QString label_;
  std::function<void(const QString&)> progress_;
  bool interrupted_ = false;
  CorvaneSession client_{interrupted_};
  QString failure_;
  std::string message_;
  int sent_ = 0;
};

}  // namespace xbtclient
