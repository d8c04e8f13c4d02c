// Recognising continuations and requests, and reading their parameters and
// the recorder's replies.
#include <gtest/gtest.h>

#include "ostrel/messages.h"
#include "ostrel/replies.h"

namespace ostrel {
namespace {

TEST(Continuations, FirstMatchingTestDecides) {
  struct Case {
    const char* text;
    Continuation kind;
  } cases[] = {
      {"Set Internal config, timestamp = sample", Continuation::SetInternalConfig},
      {"Hardware query", Continuation::HardwareQuery},
      {"please do a hardware query now", Continuation::HardwareQuery},
      {"set internal config hardware query", Continuation::SetInternalConfig},
      {"cOnFiGuRe pelio xbt\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 760.0", Continuation::Configure},
      {"Configure", Continuation::Configure},
      {"Configure BANDUNETWORK", Continuation::Configure},
      {"Configure T5", Continuation::Unknown},
      {"Carry out preload checks", Continuation::Preload},
      {"Test for probe insertion", Continuation::Insertion},
      {"Carry out prelaunch checks", Continuation::Prelaunch},
      {"   Commence launch", Continuation::Launch},
      {"Commence launch ", Continuation::Unknown},  // trailing blanks stay
      {"Abort", Continuation::Abort},
      {"Abort ", Continuation::Unknown},
      {"XDIRECT", Continuation::Xdirect},
      {"DirectP4", Continuation::PassThrough},
      {"", Continuation::Unknown},
      {"\r\nAbort", Continuation::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(prepareContinuation(c.text).kind, c.kind) << c.text;
}

TEST(Continuations, LineAndParameters) {
  auto c = prepareContinuation("  Configure\r\nT5 0 204\r\nmore");
  EXPECT_EQ(c.line, "configure");
  EXPECT_EQ(c.params, "T5 0 204\r\nmore\r\n");
  c = prepareContinuation("Abort");
  EXPECT_EQ(c.params, "");
  // A C string ends at its NUL.
  c = prepareContinuation(std::string_view("Abort\0\r\nxx", 10));
  EXPECT_EQ(c.kind, Continuation::Abort);
  EXPECT_EQ(c.params, "");
}

TEST(Requests, WholeLineIgnoringCase) {
  struct Case {
    const char* text;
    Request kind;
  } cases[] = {
      {"Request Internal configuration", Request::InternalConfig},
      {"request internal CONFIG", Request::InternalConfig},
      {"Configuration query", Request::ConfigurationQuery},
      {" Request data", Request::Data},
      {"Request data\r\nignored", Request::Data},
      {"Request coefficients", Request::Coefficients},
      {"Serial Number", Request::SerialNumber},
      {"serial", Request::SerialNumber},
      {"Serial ", Request::Unknown},
      {"Request", Request::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyRequest(c.text), c.kind) << c.text;
}

TEST(TimestampSetting, AnswersAndModes) {
  struct Case {
    const char* line;
    int mode;
    const char* answer;
  } cases[] = {
      {"set internal config, timestamp = sample", 1, "Internal config setup, timestamp = sample"},
      {"set internal config, timestamp = process", 0, "Internal config setup, timestamp = process"},
      {"set internal config, timestamp = sampleprocess", 0, "Internal config setup, timestamp = process"},
      {"set internal config, timestamp = never", -1, "Fail internal config setup"},
      {"set internal config", -1, ""},
      {"set internal config, timestamp = sample, and a very long tail of words", -1, "Fail internal config setup"},
      {"set internal config, timestamp =\tsample", -1, "Fail internal config setup"},
  };
  for (const auto& c : cases) {
    const auto s = parseTimestampSetting(c.line);
    EXPECT_EQ(s.mode, c.mode) << c.line;
    EXPECT_EQ(s.answer, c.answer) << c.line;
  }
}

TEST(HardwareQuery, ModesAndAddresses) {
  struct Case {
    const char* line;
    QueryMode mode;
    const char* address;  // null: none
  } cases[] = {
      {"hardware query", QueryMode::Pelio, nullptr},
      {"hardware query - b", QueryMode::BanduUsb, nullptr},
      {"hardware query - n", QueryMode::BanduNetwork, nullptr},
      {"hardware query - n 192.168.1.20", QueryMode::BanduNetwork, "192.168.1.20"},
      {"hardware query - n 10.1.300.7", QueryMode::BanduNetwork, "10.1.255.7"},
      {"hardware query -n -3.1.2.99999999999999", QueryMode::BanduNetwork, "255.1.2.255"},
      {"hardware query - n 10.1.2", QueryMode::BanduNetwork, nullptr},
      {"a hardware query - n 1.2.3.4", QueryMode::Pelio, nullptr},
      {"hardware", QueryMode::Pelio, nullptr},
  };
  for (const auto& c : cases) {
    const auto q = parseHardwareQuery(c.line);
    EXPECT_EQ(q.mode, c.mode) << c.line;
    EXPECT_EQ(q.hasAddress, c.address != nullptr) << c.line;
    if (c.address) {
      EXPECT_EQ(q.address, c.address) << c.line;
    }
  }
}

TEST(ConfigureParameters, CommandAndRejections) {
  ConfigurePlan plan;
  ASSERT_TRUE(planConfigure("T5  0 204 5 1 9 1224 0 0.00225 6.691 1830.0\r\n", 100, plan));
  EXPECT_EQ(plan.command, "P13048" "09" "02\n\r");
  EXPECT_EQ(plan.probe->code, 2);
  ASSERT_TRUE(planConfigure("t5 0 204 5 1 9 1224 0 0.00225 6.691 1830.0 7", 150, plan));
  EXPECT_EQ(plan.samples, 3049);
  // The coefficients are read whole, however many decimals they carry (a
  // T11's B 0.000255, A 1.7779): the depths are computed from them.
  ASSERT_TRUE(planConfigure("T11  0 204 5 1 9 1224 0 0.000255 1.7779 1000.0", 100, plan));
  EXPECT_EQ(plan.b, 0.000255);
  EXPECT_EQ(plan.a, 1.7779);
  // Unknown name: the code given travels to the recorder.
  ASSERT_TRUE(planConfigure("MYPROBE 7 0 0 0 3 0 0 0.00225 6.691 760", 100, plan));
  EXPECT_EQ(plan.probe, nullptr);
  EXPECT_EQ(plan.probeCode, 7);
  EXPECT_EQ(plan.command.substr(6), "0307\n\r");
  // Depth above 4000 counts as 4000.
  ASSERT_TRUE(planConfigure("T7 0 0 0 0 9 0 0 0.00225 6.691 5000", 100, plan));
  EXPECT_EQ(plan.maxDepth, 4000.0);
  const char* rejected[] = {
      "T5 0 204 5 1 9 1224 0 0.00225 6.691",        // ten fields
      "T5 0 204 5 1 9 1224 x 0.00225 6.691 760",    // not a number
      "T5 0 204 5 1 9 1224 0 0 0 760",              // no fall rate
      "T5 0 204 5 1 100 1224 0 0.00225 6.691 760",  // fifth integer does not fit two digits
      "XYZ -1 204 5 1 9 1224 0 0.00225 6.691 760",  // nor does a negative code
      "T5 0 204 5 1 9 1224 0 0.00225 6.691 nan",
  };
  for (const char* p : rejected) EXPECT_FALSE(planConfigure(p, 100, plan)) << p;
  EXPECT_FALSE(planConfigure(std::string(110, ' ') + "T5 0 204 5 1 9 1224 0 0.00225 6.691 760", 100, plan));
}

TEST(Replies, FirmwarePrelaunchAndDetails) {
  EXPECT_EQ(firmwareVersion("xbt version 3.6 build"), "3.6");
  EXPECT_EQ(firmwareVersion("no word here"), "");
  EXPECT_EQ(firmwareVersion("version"), "");
  EXPECT_LE(compareVersion("3.5", "3.5", 4), 0);
  EXPECT_GT(compareVersion("3.6", "3.5", 4), 0);
  EXPECT_LT(compareVersion("1.99", "2.01", 5), 0);
  EXPECT_GE(compareVersion("2.01", "2.01", 5), 0);

  double scale = 1, offset = 0;
  EXPECT_TRUE(prelaunchNumbers("p4 pass: 12345.0  -0.5\r\n", scale, offset));  // 24 characters
  EXPECT_DOUBLE_EQ(scale, 1.2345);
  EXPECT_DOUBLE_EQ(offset, -0.5);
  EXPECT_TRUE(prelaunchNumbers("p4 pass:0.8 0.25\r\n.......", scale, offset));
  EXPECT_DOUBLE_EQ(scale, 0.8);
  EXPECT_FALSE(prelaunchNumbers("p4 pass:1 2\r\n", scale, offset));               // too short yet
  EXPECT_FALSE(prelaunchNumbers("p4 pass:12345.0 -0.5 and no cr", scale, offset));  // no CR yet
  EXPECT_FALSE(prelaunchNumbers("p4 pass:12345.0 abc\r\n.......", scale, offset));

  DetailReplies r{"version 3.6\r\n", "pelio\r\n", "150 \r\n", "ii\r\n", "1.5 2.25 3.75\r\n", "cal\r\n150307"};
  EXPECT_EQ(hardwareDetails(r, false),
            "Hardware = pelio.ii, s/n = 150 , Firmware = 3.6\r\nCal1 = 2.2, Cal2 = 3.8, Cal Date = cal 15/03/2007");
  DetailReplies old;
  old.version = "version 1.99\r\n";
  EXPECT_EQ(hardwareDetails(old, true),
            "Hardware = ?.?, s/n = ?, Firmware = 1.99\r\nCal1 = ?, Cal2 = ?, Cal Date = ?");
  EXPECT_TRUE(detailsNeedOnlyVersion("version 1.99\r\n"));
  EXPECT_FALSE(detailsNeedOnlyVersion("version 2.01\r\n"));
  EXPECT_TRUE(detailsUnrecognised("unrecognised command\r\n"));
  // Strange replies stay bounded.
  const std::string huge(5000, '9');
  r = {"version " + huge, huge, huge, huge, huge + " " + huge, huge};
  EXPECT_LT(hardwareDetails(r, false).size(), 9992u);
}

TEST(Replies, ScannersSaturateAndStopAtTheEnd) {
  std::size_t pos = 0;
  int v = 0;
  EXPECT_TRUE(scanInt("99999999999999999999", pos, v));
  EXPECT_EQ(v, 2147483647);
  pos = 0;
  EXPECT_TRUE(scanInt("150307", pos, v, 2));
  EXPECT_EQ(v, 15);
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_FALSE(scanInt("   ", pos, v));
  EXPECT_EQ(leadingInt("  237abc"), 237);
  EXPECT_EQ(dropLineEnd("x"), "x");
  EXPECT_EQ(dropLineEnd("150\r\n"), "150");
}

}  // namespace
}  // namespace ostrel
