// The Bandu's direct mode as the IP configuration wizard walks it.
#include <gtest/gtest.h>

#include "simtest.h"

using namespace devsimtest;

namespace {

const QByteArray kStatusHead = "Interface 1 (eth0)\r\n  Link        : up, 100 Mb/s full duplex\r\n"
                               "  MAC Address : 00:50:C2:4E:21:07\r\n";

QByteArray status(const char* address, const char* dhcp) {
  return kStatusHead + "  IP Address  : " + address + "\r\n  Netmask     : 255.255.255.0\r\n  DHCP  : " + dhcp +
         "\r\n  ARP timeout : 1200 s\r\n";
}

}  // namespace

// The wizard's byte sequence against both console firmwares. Each row is one
// write through the USB link and the recorder's whole answer (with echo).
TEST(Bandu, WizardWalksTheMenu) {
  struct Firmware {
    const char* menu;
    QByteArray interfacePrompt;
    QByteArray show;
  };
  for (const Firmware& fw : {Firmware{"classic", "bandu(if-1)#", "show\r"},
                             Firmware{"eth0", "bandu(config-if:eth0)##", "show status\r"}}) {
    SCOPED_TRACE(fw.menu);
    SimWorld world;
    SimProcess sim(world, "recorder", {"--model", "bandu", "--power-delay", "-1", "--menu", fw.menu});
    ASSERT_TRUE(sim.ready());
    Port p;
    ASSERT_TRUE(p.open(sim.field("port")));
    const QByteArray ip = fw.interfacePrompt;
    const QByteArray echoShow = fw.show.chopped(1) + "\r\n";
    struct Row {
      const char* control;
      QByteArray send;
      QByteArray expect;
    };
    const std::vector<Row> rows = {
        {nullptr, "Xdirect\r\n", ""},            // the switch is silent
        {nullptr, "!", ""},                      // no power yet: nothing
        {nullptr, "D\r", "Device present - Bandu\r\n?"},  // the link still answers its probe
        {"power on", "", "\r\nBandu boot 1.20\r\n"},
        {nullptr, "!", "!"},
        {nullptr, "xyz", "xyz"},
        {nullptr, "\r", "\r\n% Unknown command: xyz\r\nbandu>"},
        {nullptr, "enable\r", "enable\r\nbandu(enable)#"},
        {nullptr, "config\r", "config\r\nbandu(config)#"},
        {nullptr, "if 1\r", "if 1\r\n" + ip},
        {nullptr, fw.show, echoShow + status("192.168.1.57", "Enabled") + ip},
        {nullptr, "no dhcp\rdhcp disable\r", "no dhcp\r\n" + ip + "dhcp disable\r\n" + ip},
        {nullptr, "ip address 10.1.2.3\r", "ip address 10.1.2.3\r\n" + ip},
        {nullptr, "ip address 10.1.2\r", "ip address 10.1.2\r\n% Invalid address\r\n" + ip},
        {nullptr, fw.show, echoShow + status("10.1.2.3", "Disabled") + ip},
        {nullptr, "write\r", "write\r\nConfiguration saved\r\n" + ip},
    };
    for (const Row& r : rows) {
      if (r.control) control(sim, r.control);
      if (!r.send.isEmpty()) p.write(r.send);
      const QByteArray got = r.expect.isEmpty() ? p.readFor(150) : p.readUntil(r.expect, 2000);
      EXPECT_EQ(got, r.expect) << "after " << r.send.toStdString();
    }
    EXPECT_EQ(sim.takeEvent("bandu-network-saved"), "bandu-network-saved dhcp=off ip=10.1.2.3");
    EXPECT_EQ(control(sim, "network"), QStringList({"saved dhcp=off ip=10.1.2.3", "running dhcp=off ip=10.1.2.3"}));

    // The other firmware's status command is not this one's.
    p.write(fw.menu == QString("eth0") ? "show\r" : "show status\r");
    const QByteArray other = p.readUntil(ip);
    EXPECT_TRUE(other.contains("% Incomplete command") || other.contains("% Unknown command")) << other.toStdString();

    // Leaving direct mode takes a power down: unplug, replug, commands again.
    control(sim, "unplug");
    control(sim, "replug");
    Port again;
    ASSERT_TRUE(again.open(sim.field("port")));
    again.write("D00\r");
    EXPECT_EQ(again.readUntil("?"), "Device present - Bandu\r\n?");
    EXPECT_EQ(control(sim, "network").value(0), "saved dhcp=off ip=10.1.2.3");
  }
}

TEST(Bandu, PowerComesOnByItselfAfterTheSwitch) {
  SimWorld world;
  SimProcess sim(world, "recorder", {"--model", "bandu", "--ip", "10.0.0.9", "--dhcp", "off"});  // power-delay 2000
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  p.write("Xdirect\r\n");
  EXPECT_EQ(p.readFor(50), "");  // what the library listens for after the switch
  EXPECT_EQ(p.readUntil("\r\nBandu boot 1.20\r\n", 3000), "\r\nBandu boot 1.20\r\n");
  p.write("!");
  EXPECT_EQ(p.readUntil("!"), "!");
  p.write("\renable\rconfig\rif 1\rshow\r");
  const QByteArray got = p.readUntil("ARP timeout : 1200 s\r\nbandu(if-1)#", 2000);
  EXPECT_TRUE(got.contains("IP Address  : 10.0.0.9\r\n  Netmask     : 255.255.255.0\r\n  DHCP  : Disabled"))
      << got.toStdString();
}

TEST(Bandu, PoweredBeforeTheSwitchAnswersAtOnce) {
  SimWorld world;
  SimProcess sim(world, "recorder", {"--model", "bandu", "--power", "on"});
  ASSERT_TRUE(sim.ready());
  Port p;
  ASSERT_TRUE(p.open(sim.field("port")));
  p.write("Xdirect\r\n");
  EXPECT_EQ(p.readUntil("\r\n", 500, true).left(2), "\r\n");  // the boot text breaks the expected silence
}
