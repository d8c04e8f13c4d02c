#pragma once
// What a client reads in corvane's texts: the reports of a transmission (an
// exchange with the transmitter failed or went out, a record finished, the
// transmitter silent or back), the mailbox's answer, the meaning of a
// refused command, and the Load and Configure commands it sends. Pure
// functions over text, called by CorvaneJob (corvanejob.h) and by the
// tests, on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace xbtclient {

enum class ReportKind {
  Other,          // progress worth printing, nothing to decide
  ExchangeBegun,  // an Iridium exchange starts ("begin AT+CGMM")
  StageFailed,    // a stage of an exchange failed ("... = FAIL", "... = NO REPLY")
  Sent,           // the message reached the gateway ("AT+SBDI = OK")
  NoMessage,      // a mailbox check found nothing ("AT+SBDI = NO MESSAGE")
  Finished,       // "Transmit finished:" (a record, or a cleared queue)
  Inactive,       // the transmitter has been silent ("No transmitter activity")
  Resumed,        // it speaks again ("Resume transmitter activity")
  MailboxMessage, // a message from the gateway ("SBD\r\nmessage:\r\n<text>")
};

struct Report {
  ReportKind kind = ReportKind::Other;
  std::string stage;  // StageFailed: the stage ("AT+CSQ")
  std::string text;   // Finished: the finished record's label (empty: the
                      // queue was cleared); MailboxMessage: the message
};

// Reads one INFO body of corvane.
Report readReport(std::string_view body);

// Why a failed stage matters, in words for the operator.
std::string stageMeaning(std::string_view stage);

// What a refused command's answer means ("No hardware detected", ...).
std::string explainAnswer(std::string_view answer, std::string_view kind);

// The body of the Load command: "Load", then the header lines (2, the label;
// or 3, the label and the position), each ended by CR LF, then the data.
std::string loadCommand(std::string_view label, std::string_view position, std::string_view data);

// The Configure command's body and the answer that says it worked.
std::string configureCommand(std::string_view kind, bool ascii);
std::string configuredAnswer(std::string_view kind, bool ascii);

}  // namespace xbtclient
