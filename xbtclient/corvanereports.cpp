/*
 * Turns corvane's INFO bodies into Report values by matching prefixes and whole texts, and builds
 * the Load and Configure bodies and the answer that confirms a Configure. readReport tries the
 * mailbox and finished prefixes first, then the two activity texts, then transmitter-action lines;
 * anything else stays Other. stageMeaning and explainAnswer turn a failed stage or a refused
 * answer into operator wording, with a general sentence for texts they do not know. Every function
 * here is stateless.
 */
#include "xbtclient/corvanereports.h"

#include "xbtclient/wiretexts.h"

namespace xbtclient {
namespace {

constexpr std::string_view kAction = wire::kTransmitterAction;
constexpr std::string_view kFinished = wire::kTransmitFinished;
constexpr std::string_view kMailbox = wire::kMailboxMessage;

// The size check comes first so that s.size() - end.size() cannot wrap around when s is shorter
// than the ending.
bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

Report readReport(std::string_view body) {
  Report r;
  // rfind(prefix, 0) == 0 only looks at position 0, so it is a starts-with test; the message is
  // everything after the prefix, including any CR LF inside it.
  if (body.rfind(kMailbox, 0) == 0) {
    r.kind = ReportKind::MailboxMessage;
    r.text = body.substr(kMailbox.size());
    return r;
  }
  if (body.rfind(kFinished, 0) == 0) {
    // ":\r\n<label>\r\n<status>", or ": \r\n<status>" after a Clear, or
    // ":\r\n<status>" when the finished part was lost.
    r.kind = ReportKind::Finished;
    std::string_view rest = body.substr(kFinished.size());
    // When what follows the prefix starts with CR LF, the label is the text up to the next CR LF:
    // "\r\nX12\r\nOK" gives "X12". A lone "\r\nOK" has no second CR LF, and a leading space does
    // not pass this test; both leave the label empty.
    if (rest.rfind("\r\n", 0) == 0) {
      rest.remove_prefix(2);
      const std::size_t end = rest.find("\r\n");
      if (end != std::string_view::npos) r.text = rest.substr(0, end);
    }
    return r;
  }
  // The two activity reports must match the whole body, not just its start.
  if (body == wire::kNoActivity) {
    r.kind = ReportKind::Inactive;
    return r;
  }
  if (body == wire::kActivityResumed) {
    r.kind = ReportKind::Resumed;
    return r;
  }
  // A body that is not a transmitter action stays Other: it is printed but decides nothing.
  if (body.rfind(kAction, 0) != 0) return r;
  const std::string_view action = body.substr(kAction.size());
  // Only these exact action texts count; any other AT+SBDI answer stays Other.
  if (action == "begin AT+CGMM") r.kind = ReportKind::ExchangeBegun;
  else if (action == "AT+SBDI = OK") r.kind = ReportKind::Sent;
  else if (action == "AT+SBDI = NO MESSAGE") r.kind = ReportKind::NoMessage;
  else if (endsWith(action, " = FAIL") || endsWith(action, " = NO REPLY")) {
    r.kind = ReportKind::StageFailed;
    // The stage is the text before the first " = ", which the ending just matched guarantees:
    // "AT+CSQ = FAIL" gives "AT+CSQ".
    r.stage = action.substr(0, action.find(" = "));
  }
  return r;
}

std::string stageMeaning(std::string_view stage) {
  if (stage == "AT+CGMM") return "the modem did not answer as a 9600-family SBD transceiver";
  if (stage == "AT+CSQ") return "the signal was too weak (below 3)";
  if (stage == "AT+SBDWB") return "the modem did not take the message";
  if (stage == "AT+SBDWBmsg") return "the modem refused the message bytes";
  if (stage == "AT+SBDI") return "the session with the gateway failed";
  if (stage == "AT+SBDRB") return "a message from the gateway could not be read";
  if (stage == "AT+SBDD2") return "the modem's buffers were not cleared";
  // A stage not listed here still gets a general sentence.
  return "the transmitter failed";
}

// `kind` only appears in the no-hardware wording; an unknown answer is quoted as it stands.
std::string explainAnswer(std::string_view answer, std::string_view kind) {
  const std::string k(kind);
  if (answer == wire::kNoHardwareDetected) return "corvane found no " + k + " transmitter on any serial port";
  if (answer == wire::kNoHardwareAvailable) return "corvane has no transmitter set up";
  if (answer == wire::kNoAuthority) return "another client holds authority over corvane (\"No authority\")";
  if (answer == wire::kFailToLoad)
    return "corvane refused the record (\"Fail to load\"): too short (at least 18 bytes with its header lines), "
           "too long, or its queue was busy";
  if (answer == wire::kQueueBusy) return "corvane's queue was busy (\"Fail\")";
  if (answer == wire::kQueueEmpty) return "corvane's queue was empty";
  if (answer == "No Iridium") return "corvane has no Iridium modem set up (\"No Iridium\")";
  if (answer == wire::kAboutToShutdown) return "corvane is shutting down";
  return "corvane answered \"" + std::string(answer) + "\"";
}

// Example: label "L1", no position, data "xyz" gives the Load text, CR LF, then "2\r\nL1\r\nxyz".
// The data is not followed by CR LF.
std::string loadCommand(std::string_view label, std::string_view position, std::string_view data) {
  std::string body = std::string(wire::kLoad) + "\r\n";
  body += position.empty() ? "2\r\n" : "3\r\n";
  body.append(label).append("\r\n");
  if (!position.empty()) body.append(position).append("\r\n");
  body.append(data);
  return body;
}

// Example: ("Iridium", true) gives the Configure word followed by " Iridium ASCII".
std::string configureCommand(std::string_view kind, bool ascii) {
  return std::string(wire::kConfigure) + " " + std::string(kind) + (ascii ? " ASCII" : "");
}

// Built from the same kind and ascii as the command, so the caller can check corvane's answer by
// plain equality.
std::string configuredAnswer(std::string_view kind, bool ascii) {
  return std::string(kind) + (ascii ? " ASCII" : "") + wire::kIsSetUp;
}

}  // namespace xbtclient
