// corvane's reports as uplink reads them, the Load and Configure commands,
// and the command line, by tables.
#include <gtest/gtest.h>

#include "uplink/options.h"
#include "uplink/reports.h"

namespace {

using uplink::ReportKind;

TEST(UplinkReports, ReadsCorvanesTexts) {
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
    const uplink::Report r = uplink::readReport(c.body);
    EXPECT_EQ(r.kind, c.kind) << c.body;
    EXPECT_EQ(r.stage, c.stage) << c.body;
    EXPECT_EQ(r.text, c.text) << c.body;
  }
}

TEST(UplinkReports, Commands) {
  EXPECT_EQ(uplink::loadCommand("L", "", "data"), "Load\r\n2\r\nL\r\ndata");
  EXPECT_EQ(uplink::loadCommand("L", "45 00.000N", "d\r\n"), "Load\r\n3\r\nL\r\n45 00.000N\r\nd\r\n");
  EXPECT_EQ(uplink::configureCommand("Iridium", true), "Configure Iridium ASCII");
  EXPECT_EQ(uplink::configuredAnswer("Iridium", true), "Iridium ASCII is set up");
  EXPECT_EQ(uplink::configuredAnswer("ARGOS", false), "ARGOS is set up");
}

TEST(UplinkOptions, CommandLine) {
  struct Case {
    QStringList args;
    bool ok;
    const char* error;  // part of the reason
  };
  const std::vector<Case> cases = {
      {{"--kind", "ARGOS", "file.txt"}, true, ""},
      {{"--kind=iridium", "--ascii", "-"}, true, ""},
      {{"--kind", "inmarsat"}, false, "unknown transmitter"},
      {{"--label", QString(49, 'x')}, false, "--label needs 1 to 48"},
      {{"--label", QString(48, 'x')}, true, ""},
      {{"--position", "45 00.000 S"}, false, "--position needs 1 to 10"},
      {{"--label", "a\tb"}, false, "--label"},
      {{"--status", "file"}, false, "take no record"},
      {{"--check-mailbox", "--kind", "argos"}, false, "needs an Iridium modem"},
      {{"--kind", "argos", "--ascii"}, false, "--ascii is for Iridium"},
      {{"a", "b"}, false, "one input only"},
      {{"--port", "0"}, false, "not a port number"},
      {{"--attempts", "-1"}, false, "--attempts"},
      {{"--timeout"}, false, "needs a value"},
      {{"--bogus"}, false, "unknown argument"},
  };
  for (const Case& c : cases) {
    uplink::Options o;
    bool help = false;
    QString error;
    EXPECT_EQ(uplink::Parse(c.args, &o, &help, &error), c.ok) << c.args.join(' ').toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
  }
  uplink::Options o;
  bool help = false;
  QString error;
  ASSERT_TRUE(uplink::Parse({"--kind", "argos", "--label", "CTD", "--position", "N45 00.000", "x.txt"}, &o, &help, &error));
  EXPECT_EQ(o.kind, QStringLiteral("ARGOS"));
  EXPECT_EQ(o.label, QStringLiteral("CTD"));
  EXPECT_EQ(o.position, QStringLiteral("N45 00.000"));
  EXPECT_EQ(o.input, QStringLiteral("x.txt"));
  // The longest silence: by kind, unless given.
  struct Timeout {
    QStringList args;
    int seconds;
  };
  for (const Timeout& t : {Timeout{{}, 120}, Timeout{{"--kind", "argos"}, 300}, Timeout{{"--timeout", "5", "--kind", "argos"}, 5}}) {
    uplink::Options d;
    ASSERT_TRUE(uplink::Parse(t.args, &d, &help, &error));
    EXPECT_EQ(d.timeoutS, t.seconds) << t.args.join(' ').toStdString();
  }
}

}  // namespace
