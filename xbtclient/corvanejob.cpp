/*
 * Runs one client job against the server over a blocking Connection. Run connects, then dispatches
 * on the settings' mode to Status, CheckMailbox or Transmit. Requests go through Command, which
 * sends a frame, waits for the matching answer and prints info frames that arrive meanwhile. Fail
 * keeps only the first failure in failure_. Long work is followed by FollowReports, which turns
 * info frames into reports until a caller's predicate decides, restarting the silence wait on
 * every frame. The return code tells the outcome, and message_, sent_ and failure_ carry the
 * details.
 */
#include "xbtclient/corvanejob.h"

#include "xbtclient/corvanereports.h"
#include "xbtclient/wiretexts.h"

namespace xbtclient {
namespace {

// One character per byte, with an explicit length, so embedded zero bytes are kept.
QString Latin(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

bool SameText(const std::string& a, const QString& b) { return Latin(a).compare(b, Qt::CaseInsensitive) == 0; }

// The answer to "Config query": "NONE", or a kind as its client typed it.
bool IsConfigAnswer(const std::string& body) {
  // "NONE" must match exactly, while the two kinds match in any case.
  return body == wire::kNoTransmitter || SameText(body, QStringLiteral("Iridium")) || SameText(body, QStringLiteral("ARGOS"));
}

bool IsStatusText(const std::string& body) {
  // rfind(prefix, 0) == 0 is a starts-with test.
  return body.rfind(wire::kNoTransmitInProgress, 0) == 0 || body.rfind(wire::kTransmitInProgressAt, 0) == 0;
}

}  // namespace

CorvaneJob::CorvaneJob(const CorvaneJobSettings& settings, std::string data)
    : o_(settings), data_(std::move(data)), label_(settings.label) {}

void CorvaneJob::Say(const QString& text) {
  if (progress_) progress_(text);
}

bool CorvaneJob::Fail(const QString& why) {
  // The first failure wins. After an interruption the text is "interrupted", whatever the cause
  // reported.
  if (failure_.isEmpty()) failure_ = interrupted_ ? QStringLiteral("interrupted") : why;
  return false;
}

void CorvaneJob::Print(const std::string& body) {
  QString text = Latin(body);
  // Continuation lines are indented under the 4-space prefix: "a\r\nb" prints as "    a" then "
  // b".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n      "));
  Say(QStringLiteral("    %1").arg(text));
}

std::optional<std::string> CorvaneJob::Command(const char* head, const std::string& body, const char* answerHead,
                                            const std::function<bool(const std::string&)>& isAnswer) {
  // Info frames that arrive before the answer are printed. Any other frame seen meanwhile is
  // dropped.
  if (auto answer = client_.ask(head, body, answerHead, Seconds(), isAnswer, [this](const Frame& f) {
        if (frame::SameHead(f.head, wire::kInfo)) Print(f.body);
      }))
    return answer;
  Fail(client_.silenceText({}, o_.timeoutS));
  return std::nullopt;
}

bool CorvaneJob::Connect() {
  // corvane may still be starting: the library tries again for the window.
  return client_.open(o_.host, o_.port, o_.connectTimeoutS) || Fail(client_.failure());
}

bool CorvaneJob::SetUp() {
  const std::string kind = o_.kind.toStdString();
  // Without configuring, the job only checks that the kind already set up matches,
  // case-insensitively.
  if (!o_.configure) {
    const auto configured = Command(wire::kRqst, wire::kConfigQuery, wire::kInfo, IsConfigAnswer);
    if (!configured) return false;
    if (!SameText(*configured, o_.kind))
      return Fail(QStringLiteral("corvane has %1 set up, not %2 (leave out --no-configure to set it up)")
                      .arg(*configured == wire::kNoTransmitter ? QStringLiteral("no transmitter") : Latin(*configured), o_.kind));
    Say(QStringLiteral("%1 is set up in corvane").arg(o_.kind));
    return true;
  }
  Say(QStringLiteral("Setting up the %1 transmitter ...").arg(o_.kind));
  const auto answer = Command(wire::kCont, configureCommand(kind, o_.ascii), wire::kCont);
  if (!answer) return false;
  // The answer must equal configuredAnswer exactly; anything else is explained through
  // explainAnswer.
  if (*answer != configuredAnswer(kind, o_.ascii)) return Fail(QString::fromStdString(explainAnswer(*answer, kind)));
  Say(QStringLiteral("    %1").arg(Latin(*answer)));
  return true;
}

// Both queries must be answered before anything is shown. Success returns 0.
int CorvaneJob::Status() {
  const auto configured = Command(wire::kRqst, wire::kConfigQuery, wire::kInfo, IsConfigAnswer);
  if (!configured) return Failed();
  const auto status = Command(wire::kRqst, wire::kStatus, wire::kInfo, IsStatusText);
  if (!status) return Failed();
  Say(QStringLiteral("Transmitter: %1").arg(*configured == wire::kNoTransmitter ? QStringLiteral("none set up") : Latin(*configured)));
  QString text = Latin(*status);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Say(text);
  return 0;
}

// Each pass starts a fresh wait. Because `heard` also ends that wait, any consumed frame restarts
// the silence timer. Frames whose head is not info are dropped. The function returns false only
// when a wait ends with no frame and no decision: silence, a close, garbling or an interruption.
bool CorvaneJob::FollowReports(const std::function<bool(const Report&, const std::string&)>& take) {
  bool decided = false;
  for (;;) {
    bool heard = false;  // a frame came: the silence starts again
    const auto follow = [&] {
      while (!decided && !client_.frames().empty()) {
        const Frame f = std::move(client_.frames().front());
        client_.frames().pop_front();
        heard = true;
        if (frame::SameHead(f.head, wire::kInfo)) decided = take(readReport(f.body), f.body);
      }
      return decided;
    };
    if (!client_.wait([&] { return follow() || heard; }, Seconds())) return decided;
    if (decided) return true;
  }
}

int CorvaneJob::CheckMailbox() {
  if (!SetUp()) return Failed();
  Say(QStringLiteral("Checking the gateway for a message ..."));
  const auto answer = Command(wire::kCont, wire::kCheckMailbox, wire::kCont);
  if (!answer) return Failed();
  // Only this exact reply means the check started.
  if (*answer != wire::kCheckingForSbd) {
    Fail(QString::fromStdString(explainAnswer(*answer, "Iridium")));
    return Failed();
  }
  std::optional<Report> end;
  FollowReports([&](const Report& r, const std::string& body) {
    if (r.kind == ReportKind::MailboxMessage) {
      end = r;
      return true;
    }
    Print(body);
    // The clear of the modem's buffers comes before the message and does not lose it.
    if (r.kind == ReportKind::NoMessage || (r.kind == ReportKind::StageFailed && r.stage != "AT+SBDD2")) end = r;
    return end.has_value();
  });
  // No deciding report arrived: either the connection was closed or the reports went silent.
  if (!end) {
    Fail(client_.closed() ? QStringLiteral("corvane closed the connection")
                 : QStringLiteral("no report from corvane for %1 s").arg(o_.timeoutS));
    return Failed();
  }
  if (end->kind == ReportKind::MailboxMessage) {
    message_ = end->text;
    return kJobDone;
  }
  if (end->kind == ReportKind::NoMessage) {
    // Assigned directly rather than through Fail, so this outcome gets its own code,
    // kJobNoMessage, with an explanation.
    failure_ = QStringLiteral("no message waiting at the gateway");
    return kJobNoMessage;
  }
  Fail(QStringLiteral("the mailbox check failed at %1: %2")
           .arg(QString::fromStdString(end->stage), QString::fromStdString(stageMeaning(end->stage))));
  return Failed();
}

int CorvaneJob::Transmit() {
  if (!SetUp()) return Failed();
  const auto before = Command(wire::kRqst, wire::kStatus, wire::kInfo, IsStatusText);
  if (!before) return Failed();
  // "Transmit in progress:\r\n<label>\r\nQueued:...": a record is on its way;
  // ours follows it without a new start (which would send it again from
  // its first message).
  const bool busy = before->rfind(std::string(wire::kTransmitInProgressAt) + "\r\nQueued:", 0) != 0 &&
                    before->rfind(wire::kTransmitInProgressAt, 0) == 0;

  Say(QStringLiteral("Loading the record \"%1\" (%2 bytes%3) ...")
          .arg(label_)
          .arg(data_.size())
          .arg(o_.position.isEmpty() ? QString() : QStringLiteral(", position %1").arg(o_.position)));
  const auto loaded = Command(wire::kCont, loadCommand(label_.toStdString(), o_.position.toStdString(), data_), wire::kCont);
  if (!loaded) return Failed();
  if (*loaded != wire::kAddedToQueue) {
    Fail(QString::fromStdString(explainAnswer(*loaded, o_.kind.toStdString())));
    return Failed();
  }
  Say(QStringLiteral("    %1").arg(Latin(*loaded)));
  // While another record is sending, no start is issued; the loaded one waits its turn.
  if (busy) {
    Say(QStringLiteral("corvane is sending another record; this one follows it"));
  } else {
    Say(QStringLiteral("Transmitting ..."));
    const auto started = Command(wire::kCont, wire::kTransmitCurrent, wire::kCont);
    if (!started) return Failed();
    if (*started != wire::kTransmitInProgress) {
      Fail(QString::fromStdString(explainAnswer(*started, o_.kind.toStdString())));
      return Failed();
    }
  }

  // The reports, until the record is finished or the transmitter has failed
  // `attempts` exchanges in a row.
  int failures = 0;
  int sent = 0;
  bool exchangeSent = false;
  std::string lastStage;
  std::optional<bool> outcome;  // true: finished; false: given up
  QString why;
  const bool decided = FollowReports([&](const Report& r, const std::string& body) {
    // A gateway message during the transmission is shown but never decides the outcome.
    if (r.kind == ReportKind::MailboxMessage) {
      Say(QStringLiteral("    A message from the gateway: %1").arg(Latin(r.text)));
      return false;
    }
    Print(body);
    switch (r.kind) {
      // A new exchange clears exchangeSent, so its stage failures count again.
      case ReportKind::ExchangeBegun: exchangeSent = false; break;
      case ReportKind::Sent:
        exchangeSent = true;
        failures = 0;
        ++sent;
        break;
      case ReportKind::Resumed: failures = 0; break;
      case ReportKind::StageFailed:
      case ReportKind::Inactive:
        // Failures after the message went out (reading a message from
        // the gateway, clearing the buffers) do not count.
        if (r.kind == ReportKind::StageFailed && exchangeSent) break;
        ++failures;
        lastStage = r.kind == ReportKind::Inactive ? std::string("activity") : r.stage;
        // attempts 0 means never give up. With attempts 3, three failing exchanges without a Sent
        // in between give up.
        if (o_.attempts > 0 && failures >= o_.attempts) {
          why = r.kind == ReportKind::Inactive
                    ? QStringLiteral("the transmitter has not been heard (\"No transmitter activity\") %1")
                          .arg(failures == 1 ? QStringLiteral("once") : QStringLiteral("%1 times in a row").arg(failures))
                    : QStringLiteral("the transmitter failed %1 exchanges in a row, the last at %2: %3")
                          .arg(failures)
                          .arg(QString::fromStdString(r.stage), QString::fromStdString(stageMeaning(r.stage)));
          outcome = false;
        }
        break;
      case ReportKind::Finished:
        // Only a Finished report carrying our label is success. An empty label means the queue was
        // cleared. Another label (an earlier record finishing) lets the reports go on.
        if (r.text == label_.toStdString()) outcome = true;
        else if (r.text.empty()) {
          why = QStringLiteral("corvane's queue was cleared before the record went out");
          outcome = false;
        }
        break;
      default: break;
    }
    return outcome.has_value();
  });
  if (!decided) {
    // The interruption is checked before other causes, because the transmission continues on the
    // server side.
    if (interrupted_) {
      failure_ = QStringLiteral("interrupted; corvane goes on with the record");
      return kJobInterrupted;
    }
    Fail(client_.closed() ? QStringLiteral("corvane closed the connection during the transmission")
         : client_.garbled() ? QStringLiteral("corvane sent something that is not a framed message")
                    : QStringLiteral("no report from corvane for %1 s").arg(o_.timeoutS));
    return Failed();
  }
  // Kept for the caller on both outcomes, success or give-up.
  sent_ = sent;
  if (*outcome) {
    Say(o_.kind == QLatin1String("Iridium")
            ? QStringLiteral("Record \"%1\" went out (%2 bytes; %3 SBD %4 ashore since the start)")
                  .arg(label_)
                  .arg(data_.size())
                  .arg(sent)
                  .arg(sent == 1 ? QStringLiteral("message") : QStringLiteral("messages"))
            : QStringLiteral("Record \"%1\" went out (%2 bytes)").arg(label_).arg(data_.size()));
    return kJobDone;
  }
  // Only the two give-up texts start this way. The queue-cleared case sends no stop.
  if (why.startsWith(QLatin1String("the transmitter"))) {
    // Stop the retries; the record stays queued.
    const auto stopped = Command(wire::kCont, wire::kStop, wire::kCont, [](const std::string& b) {
      return b == wire::kStopped || b == wire::kFailedToStop || b == wire::kNoAuthority;
    });
    why += stopped && *stopped == wire::kStopped ? QStringLiteral("; corvane was told to stop, the record stays in its queue")
                                            : QStringLiteral("; corvane did not take the stop, it goes on trying");
    // Cleared because Command may have recorded a silence failure, and Fail keeps the first; the
    // composed `why` must win.
    failure_.clear();
  }
  Fail(why);
  return Failed();
}

int CorvaneJob::Run() {
  if (!Connect()) return Failed();
  // Status and CheckMailbox return directly, while Transmit falls through to the call after the
  // switch.
  switch (o_.mode) {
    case CorvaneWork::Status: return Status();
    case CorvaneWork::CheckMailbox: return CheckMailbox();
    case CorvaneWork::Transmit: break;
  }
  return Transmit();
}

}  // namespace xbtclient
