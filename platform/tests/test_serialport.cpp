// Serial ports on real pseudo-terminals registered in a temporary map.
#include "platform/tests/serialfixture.h"

namespace serialtest {
namespace {

class SerialPortTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    ASSERT_GE(pty.master, 0);
    addEntry({"\\Device\\USBSER000", "COM12", pty.slave});
  }
  Pty pty;
};

TEST_F(SerialPortTest, OpenIsExclusiveAndNumbered) {
  SerialPort port;
  ASSERT_TRUE(port.open("com12")) << port.lastError().toStdString();
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(port.portNumber(), 12);
  EXPECT_EQ(port.portName(), "COM12");
  EXPECT_FALSE(port.open("COM12"));  // already open on this object

  SerialPort second;
  EXPECT_FALSE(second.open("COM12"));
  EXPECT_TRUE(second.lastError().contains("in use")) << second.lastError().toStdString();
  EXPECT_EQ(second.portNumber(), -1);
  EXPECT_FALSE(inChild([] { return SerialPort().open("COM12"); })) << "another process opened it too";

  EXPECT_TRUE(port.close());
  EXPECT_EQ(port.portNumber(), -1);
  EXPECT_FALSE(port.close());
  EXPECT_FALSE(port.lastError().isEmpty());
  {
    SerialPort third;
    EXPECT_TRUE(third.open("COM12")) << third.lastError().toStdString();
  }  // the destructor closes
  EXPECT_TRUE(inChild([] { return SerialPort().open("COM12"); }));

  for (const char* unknown : {"COM13", "COM", "ttyS0", ""}) {
    SerialPort other;
    EXPECT_FALSE(other.open(unknown)) << unknown;
    EXPECT_FALSE(other.lastError().isEmpty()) << unknown;
  }
}

TEST_F(SerialPortTest, EverythingFailsWhenNotOpen) {
  SerialPort port;
  char buffer[4];
  const std::function<bool()> operations[] = {
      [&] { return port.configure("9600,N,8,1"); }, [&] { return port.configure(9600); },
      [&] { return port.purgeOutput(); },           [&] { return port.read(buffer, 4) >= 0; },
      [&] { return port.write("x", 1); },           [&] { return port.close(); },
  };
  for (const auto& operation : operations) {
    EXPECT_FALSE(operation());
    EXPECT_FALSE(port.lastError().isEmpty());
  }
}

TEST_F(SerialPortTest, ConfigureSetsTheLine) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  SlaveView view(pty.slave);
  ASSERT_GE(view.fd, 0);
  // Start from a line with flow control and echo on, as another program may leave it.
  termios dirty = view.settings();
  dirty.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
  dirty.c_cflag |= CRTSCTS;
  dirty.c_lflag |= ECHO | ICANON;
  ASSERT_EQ(::tcsetattr(view.fd, TCSANOW, &dirty), 0);

  // A pseudo-terminal always reports 8 bits without parity, so data bits and
  // parity enable are not visible here; speed, stop bits, odd and mark/space are.
  struct Case {
    const char* definition;
    speed_t speed;
    tcflag_t cflag;  // of CSTOPB | PARODD | CMSPAR
  } cases[] = {
      {"19200,N,8,1", B19200, 0},
      {"9600,E,7,2", B9600, CSTOPB},
      {"4800,o,8,1", B4800, PARODD},
      {"96,M,6,2", B9600, CSTOPB | PARODD | CMSPAR},
      {" 1200 , S , 5 , 1.5 ", B1200, CSTOPB | CMSPAR},
      {"115200,N,8,1", B115200, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(port.configure(c.definition)) << c.definition << ": " << port.lastError().toStdString();
    const termios t = view.settings();
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.definition;
    EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.definition;
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR), c.cflag) << c.definition;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD)) << c.definition;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u) << c.definition;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.definition;
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u) << c.definition;
    EXPECT_EQ(t.c_cc[VMIN], 0) << c.definition;
    EXPECT_EQ(t.c_cc[VTIME], 0) << c.definition;
    EXPECT_EQ(t.c_cc[VSTART], 2) << c.definition;
    EXPECT_EQ(t.c_cc[VSTOP], 3) << c.definition;
  }
  ASSERT_TRUE(port.configure(2400));  // "%d,N,8,1"
  const termios plain = view.settings();
  EXPECT_EQ(::cfgetospeed(&plain), B2400);
  EXPECT_EQ(plain.c_cflag & (CSTOPB | PARODD | CMSPAR), 0u);

  for (const char* bad :
       {"", "9600", "9600,N,8", "9600,N,8,1,x", "abc,N,8,1", "-9600,N,8,1", "12345,N,8,1", "9600,X,8,1", "9600,NE,8,1",
        "9600,N,9,1", "9600,N,4,1", "9600,N,8,3", "9600,N,8,1.5", "9600,N,5,2"}) {
    EXPECT_FALSE(port.configure(bad)) << bad;
    EXPECT_FALSE(port.lastError().isEmpty()) << bad;
  }
  EXPECT_FALSE(port.configure(14400));
  const termios after = view.settings();
  EXPECT_EQ(::cfgetospeed(&after), B2400) << "a refused definition changes nothing";
}

TEST_F(SerialPortTest, BytesBothWaysAndPurge) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  SlaveView view(pty.slave);

  // Nothing waiting: 0, without waiting for input (none comes unless the
  // read is still waiting after the safety time-out).
  char buffer[64];
  EXPECT_EQ(returnOf([&] { return port.read(buffer, sizeof buffer); }, [&] { ::write(pty.master, "!", 1); }), 0);

  // Binary data both ways, unchanged (no CR/LF translation, no echo).
  const QByteArray out("AT+GMM\r\n\x00\x80\xff\x11\x13", 13);
  ASSERT_TRUE(port.write(out.constData(), int(out.size()))) << port.lastError().toStdString();
  EXPECT_EQ(pty.readMaster(int(out.size())), out);
  const QByteArray in("Device present\r\n\x00\x03\x02?", 20);
  ASSERT_EQ(::write(pty.master, in.constData(), size_t(in.size())), in.size());
  EXPECT_EQ(readPort(port, view, int(in.size())), in);
  EXPECT_FALSE(pty.masterHasInput()) << "echoed";

  // Purge drops output not yet taken by the other side, so a full line has
  // room again; input already there stays.
  ASSERT_EQ(::write(pty.master, "in", 2), 2);
  ASSERT_TRUE(view.waitInput(kSafetyMs));
  const qint64 filled = view.fill(pty.master);
  ASSERT_GT(filled, 0);
  ASSERT_TRUE(port.purgeOutput()) << port.lastError().toStdString();
  // Nobody reads the master: only the purge can have made the room the
  // write needs before its bound.
  ASSERT_TRUE(port.write("ok", 2)) << port.lastError().toStdString();
  QByteArray got;
  QElapsedTimer readTimer;
  readTimer.start();
  while (!got.endsWith("ok") && readTimer.elapsed() < kSafetyMs) got += pty.readMaster(1);
  EXPECT_TRUE(got.endsWith("ok"));
  EXPECT_EQ(got.count('x'), got.size() - 2);
  EXPECT_LT(got.size() - 2, filled);
  EXPECT_EQ(readPort(port, view, 2), "in");
}

TEST_F(SerialPortTest, GoneDeviceFailsReadAndWrite) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  char buffer[16];
  EXPECT_EQ(port.read(buffer, sizeof buffer), 0);
  pty.closeMaster();  // how an unplugged device looks
  EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(port.lastError().isEmpty());
  EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(port.write("D\r", 2));
  EXPECT_TRUE(port.close());
}

TEST_F(SerialPortTest, WriteGivesUpAfterItsBound) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  SlaveView view(pty.slave);
  ASSERT_GT(view.fill(pty.master), 0);

  // The write gives up (a safety time-out guards the wait for it) and not
  // before its bound: 1000 ms + 100 ms a byte.
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(returnOf([&] { return port.write("D", 1); }, [&] { pty.closeMaster(); }));
  EXPECT_GE(timer.elapsed(), 1090);
  EXPECT_TRUE(port.lastError().contains("timed out")) << port.lastError().toStdString();
}

}  // namespace
}  // namespace serialtest
