// uplink's command line, by a table.
#include <gtest/gtest.h>

#include "uplink/options.h"

namespace {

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
