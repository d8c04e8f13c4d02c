// corvane's reports as its clients read them, and the Load and Configure
// commands, by tables.
#include <gtest/gtest.h>

#include "xbtclient/corvanereports.h"

namespace {

using xbtclient::ReportKind;

TEST(CorvaneReports, ReadsCorvanesTexts) {
  struct Case {
    std::string body;
    ReportKind kind;
    std::string stage;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Transmitter action: begin AT+CGMM", ReportKind::ExchangeBegun, "", ""},
      {"Transmitter action: AT+CGMM = OK", ReportKind::Other, "", ""},
      {"Transmitter action: AT+CSQ = FAIL", ReportKind::StageFailed, "AT+CSQ", ""},
      {"Transmitter action: AT+SBDWBmsg = FAIL", ReportKind::StageFailed, "AT+SBDWBmsg", ""},
      {"Transmitter action: AT+SBDI = NO REPLY", ReportKind::StageFailed, "AT+SBDI", ""},
      {"Transmitter action: AT+SBDI = OK", ReportKind::Sent, "", ""},
      {"Transmitter action: AT+SBDI = NO MESSAGE", ReportKind::NoMessage, "", ""},
      {"Transmitter action: +SBDI: 1, 5, 0, 0, 0, 0", ReportKind::Other, "", ""},
      {"Transmit finished:\r\nCTD 14\r\nNo transmit in progress", ReportKind::Finished, "", "CTD 14"},
      {"Transmit finished:\r\nA\r\nTransmit in progress:\r\nQueued:\r\nB", ReportKind::Finished, "", "A"},
      // After a Clear: no label.
      {"Transmit finished: \r\nNo transmit in progress", ReportKind::Finished, "", ""},
      {"No transmitter activity", ReportKind::Inactive, "", ""},
      {"Resume transmitter activity", ReportKind::Resumed, "", ""},
      {"SBD\r\nmessage:\r\nHello ship", ReportKind::MailboxMessage, "", "Hello ship"},
      {"Iridium comport changed from COM1 to COM4", ReportKind::Other, "", ""},
  };
  for (const Case& c : cases) {
    const xbtclient::Report r = xbtclient::readReport(c.body);
    EXPECT_EQ(r.kind, c.kind) << c.body;
    EXPECT_EQ(r.stage, c.stage) << c.body;
    EXPECT_EQ(r.text, c.text) << c.body;
  }
}

TEST(CorvaneReports, Commands) {
  EXPECT_EQ(xbtclient::loadCommand("L", "", "data"), "Load\r\n2\r\nL\r\ndata");
  EXPECT_EQ(xbtclient::loadCommand("L", "45 00.000N", "d\r\n"), "Load\r\n3\r\nL\r\n45 00.000N\r\nd\r\n");
  EXPECT_EQ(xbtclient::configureCommand("Iridium", true), "Configure Iridium ASCII");
  EXPECT_EQ(xbtclient::configuredAnswer("Iridium", true), "Iridium ASCII is set up");
  EXPECT_EQ(xbtclient::configuredAnswer("ARGOS", false), "ARGOS is set up");
}

}  // namespace
