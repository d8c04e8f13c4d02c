// nembi's texts without a window: typed and shown addresses, the recorder's
// status reply, the Configure continuation, DATA answers and the log box's
// trimming.
#include <gtest/gtest.h>

#include "nembi/configtext.h"
#include "nembi/dropanswer.h"
#include "nembi/logtrim.h"
#include "nembi/wizardtext.h"

namespace {

TEST(TypedAddress, FourNumbersEachUpTo255) {
  struct Case {
    const char* typed;
    const char* address;  // null: refused
  } cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {" 10.1.2.3", "10.1.2.3"},
      {"010.000.000.001", "10.0.0.1"},
      {"192.168.1.20 and more", "192.168.1.20"},
      {"255.255.255.255", "255.255.255.255"},
      {"256.1.1.1", nullptr},
      {"10.1.2", nullptr},
      {"-1.0.0.0", nullptr},
      {"", nullptr},
      {"a.b.c.d", nullptr},
      {"10..2.3", nullptr},
      {"99999999999.1.1.1", nullptr},  // too long to be a number at all
  };
  for (const Case& c : cases) {
    QString address;
    const bool ok = nembi::readTypedAddress(QString::fromLatin1(c.typed), &address);
    EXPECT_EQ(ok, c.address != nullptr) << c.typed;
    if (ok && c.address) {
      EXPECT_EQ(address, QString::fromLatin1(c.address)) << c.typed;
    }
  }
}

TEST(StatusReply, AddressAndDhcpSetting) {
  const QString reply = QStringLiteral(
      "show\r\nInterface 1 (eth0)\r\n  Link        : up, 100 Mb/s full duplex\r\n"
      "  MAC Address : 00:50:C2:4E:21:07\r\n  IP Address  : 192.168.1.20\r\n  Netmask     : 255.255.255.0\r\n"
      "  DHCP  : %1\r\n  ARP timeout : 1200 s\r\nbandu(if-1)#");
  struct Case {
    const char* dhcp;
    nembi::DhcpSetting setting;
    const char* label;
  } cases[] = {
      {"Enabled", nembi::DhcpSetting::On, "Current DHCP IP address: 192.168.1.20"},
      {"On", nembi::DhcpSetting::On, "Current DHCP IP address: 192.168.1.20"},
      {"Off", nembi::DhcpSetting::Off, "Current Static IP address: 192.168.1.20"},
      {"Disabled", nembi::DhcpSetting::Off, "Current Static IP address: 192.168.1.20"},
      {"unknown", nembi::DhcpSetting::Unknown, "Current IP address: 192.168.1.20 (DHCP setting not shown)"},
  };
  for (const Case& c : cases) {
    const nembi::StatusSettings s = nembi::readStatusReply(reply.arg(QLatin1String(c.dhcp)));
    EXPECT_EQ(s.dhcp, c.setting) << c.dhcp;
    EXPECT_EQ(nembi::addressLabel(s), QString::fromLatin1(c.label));
  }
  const nembi::StatusSettings s = nembi::readStatusReply(reply.arg(QLatin1String("Enabled")));
  EXPECT_TRUE(s.addressTail.startsWith(QLatin1String("IP Address  : 192")));
  EXPECT_TRUE(s.addressValue.startsWith(QLatin1String(": 192.168.1.20\r\n")));
  EXPECT_EQ(s.dhcpWord, QStringLiteral(": Enabled\r\n"));
  // An address line that cannot be read gives 0.0.0.0.
  EXPECT_EQ(nembi::readStatusReply(QStringLiteral("IP Address  : none\r\n##")).address, QStringLiteral("0.0.0.0"));
  EXPECT_EQ(nembi::readStatusReply(QStringLiteral("bandu(config-if:eth0)##")).address, QStringLiteral("0.0.0.0"));
}

TEST(ConfigureText, DefaultsAndRounding) {
  EXPECT_EQ(nembi::configureText(QStringLiteral("DEEPBLUE"), 0.00225, 6.691, 760.0),
            QByteArray("Configure\r\nDEEPBLUE  0 204 5 1 9 1224 0 0.00225 6.691 760.0"));
  EXPECT_EQ(nembi::configureLogText(QStringLiteral("DEEPBLUE"), 0.00225, 6.691, 760.0),
            QStringLiteral("P1Config(\"DEEPBLUE\", 0.00225, 6.691, 760)"));
  // B typed as 0.0022 goes as 0.00220 (five decimals at least); a maximum depth of 1000.4 is logged as 1000 and sent as 1000.4.
  float b = 0, max = 0;
  ASSERT_TRUE(nembi::readTypedNumber(QStringLiteral("0.0022"), &b));
  ASSERT_TRUE(nembi::readTypedNumber(QStringLiteral("1000.4"), &max));
  EXPECT_EQ(nembi::configureText(QStringLiteral("TB"), b, 6.691, max),
            QByteArray("Configure\r\nTB  0 204 5 1 9 1224 0 0.00220 6.691 1000.4"));
  EXPECT_EQ(nembi::configureLogText(QStringLiteral("TB"), b, 6.691, max), QStringLiteral("P1Config(\"TB\", 0.00220, 6.691, 1000)"));
  // A T11's B needs six decimals: typed (read into a float) it goes whole,
  // not as 0.00026, and the dialog shows it so; A 1.7779 keeps its fourth.
  float t11b = 0, t11a = 0;
  ASSERT_TRUE(nembi::readTypedNumber(QStringLiteral("0.000255"), &t11b));
  ASSERT_TRUE(nembi::readTypedNumber(QStringLiteral("1.7779"), &t11a));
  EXPECT_EQ(nembi::configureText(QStringLiteral("T11"), t11b, t11a, 1000),
            QByteArray("Configure\r\nT11  0 204 5 1 9 1224 0 0.000255 1.7779 1000.0"));
  EXPECT_EQ(nembi::configureLogText(QStringLiteral("T11"), t11b, t11a, 1000),
            QStringLiteral("P1Config(\"T11\", 0.000255, 1.7779, 1000)"));
  EXPECT_EQ(nembi::typedCoefficientText(0.000255, 5), QStringLiteral("0.000255"));
  EXPECT_EQ(nembi::typedCoefficientText(6.691, 3), QStringLiteral("6.691"));
  float v = 7;
  EXPECT_FALSE(nembi::readTypedNumber(QStringLiteral("abc"), &v));
  EXPECT_EQ(v, 7.0f);
  // The list is the profile library's probe table: TESTBOX sends TB.
  const int testBox = nembi::probeShownNames().indexOf(QStringLiteral("TESTBOX"));
  ASSERT_GE(testBox, 0);
  EXPECT_EQ(nembi::probeSentName(testBox), QStringLiteral("TB"));
  EXPECT_EQ(nembi::probeIndex(QStringLiteral("TB")), testBox);
  EXPECT_EQ(nembi::probeSentName(nembi::probeIndex(QStringLiteral("DEEPBLUE"))), QStringLiteral("DEEPBLUE"));
  EXPECT_EQ(nembi::probeShownNames().size(), 13);
  EXPECT_EQ(nembi::probeSentName(13), QString());
  EXPECT_EQ(nembi::probeSentName(-1), QString());
}

TEST(DataAnswer, ThreeNumbersOrNothing) {
  nembi::DataAnswer a;
  ASSERT_TRUE(nembi::readDataAnswer(QStringLiteral("data    1      0.67     9.894   10000.0  0:00:0.100\r\n"), &a));
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(nembi::dataLineText(a), QStringLiteral("   1      0.7 metres    9.894 degrees"));
  ASSERT_TRUE(nembi::readDataAnswer(QStringLiteral("data1234   823.45  1474.04   220.000  0:02:3.400\r\n"), &a));
  EXPECT_EQ(nembi::dataLineText(a), QStringLiteral("1234    823.5 metres   1474.040 degrees"));
  EXPECT_FALSE(nembi::readDataAnswer(QStringLiteral("data drop ended"), &a));
  // Read by the profile library's reader: a line without its raw value and
  // time, or a number that is none, is no data line.
  EXPECT_FALSE(nembi::readDataAnswer(QStringLiteral("data    1      0.67     9.894"), &a));
  EXPECT_FALSE(nembi::readDataAnswer(QStringLiteral("data    1      nan     9.894   10000.0  0:00:0.100"), &a));
  EXPECT_FALSE(nembi::readDataAnswer(QStringLiteral("cont pass commence launch"), &a));
}

TEST(LogBox, NeverOver30000AndCutAtALineStart) {
  QString log;
  nembi::appendLogLine(&log, QString());
  EXPECT_TRUE(log.isEmpty());
  for (int i = 0; i < 2000; ++i) {
    nembi::appendLogLine(&log, QStringLiteral("line %1 of the bench").arg(i));
    ASSERT_LE(log.size(), nembi::kLogLimit);
  }
  EXPECT_TRUE(log.startsWith(QLatin1String("line ")));
  EXPECT_TRUE(log.endsWith(QLatin1String("line 1999 of the bench\r\n")));
  EXPECT_GE(log.size(), nembi::kLogKeep - 100);
  nembi::appendLogLine(&log, QString(30000, QLatin1Char('x')));
  EXPECT_TRUE(log.endsWith(QLatin1String("\r\nLine too long for display")));
  nembi::appendLogLine(&log, QString(29998, QLatin1Char('y')));  // fits with its CR LF, alone
  EXPECT_EQ(log.size(), 30000);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
