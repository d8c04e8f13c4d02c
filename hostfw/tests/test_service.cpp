// The framework's server as a system service: the shape of its headless
// log (UTC stamps and levels, or the journal's priorities), who connects
// from where, the DATA lines only when asked, the address it listens on,
// the service manager's notifications and the start without a display that
// answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <cstring>

#include "testkit.h"

namespace {

using hostfwtest::Ask;
using hostfwtest::Client;
using hostfwtest::EndCleanly;
using hostfwtest::Frame;
using hostfwtest::PumpUntil;
using hostfwtest::TestServer;


// A display number with no X server behind it on this machine.
int UnusedDisplay() {
  for (int n = 90; n < 200; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) return n;
  return -1;
}

// A datagram socket in the test's world, for the server's notifications.
class NotifySocket {
 public:
  explicit NotifySocket(const QString& path) : path_(QFile::encodeName(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.constData(), sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() { ::close(fd_); }
  bool Bound() const { return bound_; }
  // Until a datagram containing `part` has come.
  bool Wait(const QByteArray& part) {
    return PumpUntil([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) received << QByteArray(buffer, n);
      for (const QByteArray& d : received)
        if (d.contains(part)) return true;
      return false;
    });
  }
  QList<QByteArray> received;

 private:
  QByteArray path_;
  int fd_ = -1;
  bool bound_ = false;
};

// ---------------------------------------------------------------------------
// The log's lines

// Every line is "<UTC ISO 8601 stamp with milliseconds and Z> <level>: ";
// the server's time zone far from UTC shows a local stamp at once. Clients
// are logged with their address and port when they come and when they go.
TEST(ServiceLog, LinesCarryAUtcStampAndALevelAndClientsTheirAddress) {
  TestServer s;
  s.environment().insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kathmandu"));  // UTC+05:45
  s.start();
  ASSERT_TRUE(s.waitServing());
  {
    Client c(s.port());
    EXPECT_EQ(Ask(c, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  }
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("Client 1 disconnected (")));
  EndCleanly(s);

  const QRegularExpression shape(
      QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z) (error|warning|info|debug): (.*)$"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QStringList texts;
  for (const QString& line : s.rawLines()) {
    const auto m = shape.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
    EXPECT_LT(std::abs(stamp.secsTo(now)), 600) << "not UTC: " << line.toStdString();
    EXPECT_EQ(m.captured(2), QStringLiteral("info"));
    texts << m.captured(3);
  }
  ASSERT_EQ(texts.size(), 5) << texts.join('\n').toStdString();
  EXPECT_EQ(texts[0], QStringLiteral("listening on port %1").arg(s.port()));
  const auto connected = QRegularExpression(QStringLiteral("^Client 1 connected from 127\\.0\\.0\\.1 port (\\d+)$")).match(texts[1]);
  ASSERT_TRUE(connected.hasMatch()) << texts[1].toStdString();
  EXPECT_EQ(texts[2], QStringLiteral("From Client 1: Message Head \"RQST\", Message \"hello\""));
  EXPECT_EQ(texts[3], QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to hello\""));
  EXPECT_EQ(texts[4], QStringLiteral("Client 1 disconnected (127.0.0.1 port %1)").arg(connected.captured(1)));
}

// The DATA lines a server relays in a drop are many: the headless output
// has them only with --log-data (the activity log always has them).
class DataLines : public ::testing::TestWithParam<bool> {};

TEST_P(DataLines, OnlyWithLogData) {
  const bool logData = GetParam();
  TestServer s;
  QStringList args{QStringLiteral("--headless")};
  if (logData) args << QStringLiteral("--log-data");
  s.start(args);
  ASSERT_TRUE(s.waitServing());
  Client c(s.port());
  EXPECT_EQ(Ask(c, "DATA", "1.0,2.0"), Frame("DATA", "Answer to 1.0,2.0"));
  EXPECT_EQ(Ask(c, "RQST", "after"), Frame("RQST", "Answer to after"));
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("To Client 1: Message Head \"RQST\", Message \"Answer to after\"")));
  EXPECT_EQ(s.countLines(QStringLiteral("From Client 1: Message Head \"DATA\"")), 1);
  EXPECT_EQ(s.countLines(QStringLiteral("To Client 1: Message Head \"DATA\", Message \"Answer to 1.0,2.0\"")),
            logData ? 1 : 0);
  EndCleanly(s);
}

INSTANTIATE_TEST_SUITE_P(LogData, DataLines, ::testing::Bool());

// Under systemd standard output is the journal's stream (JOURNAL_STREAM
// names it): no stamp of the server's own, the journal's priority first.
// Standard output here is a file, named as the journal names its stream.
TEST(ServiceLog, TheJournalsStreamGetsPrioritiesAndNoStamps) {
  const int display = UnusedDisplay();
  ASSERT_GT(display, 0);
  TestServer s;
  const QString out = s.root() + QStringLiteral("/journal");
  QFile(out).open(QIODevice::WriteOnly);
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
  s.process().setStandardOutputFile(out);
  s.environment().insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino));
  // A display that does not answer gives the one warning of a start.
  s.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
  s.environment().insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
  s.start({});
  ASSERT_TRUE(s.waitServing());
  Client c(s.port());
  EXPECT_EQ(Ask(c, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  EndCleanly(s);

  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("<4>DISPLAY=:%1 does not answer: running headless").arg(display));
  EXPECT_EQ(lines[1], QStringLiteral("<6>listening on port %1").arg(s.port()));
  EXPECT_TRUE(lines.contains(QStringLiteral("<6>From Client 1: Message Head \"RQST\", Message \"hello\"")));
  for (const QString& line : lines) EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^<[3467]>[^<]")))) << line.toStdString();
}

// ---------------------------------------------------------------------------
// The start

// With DISPLAY naming a display nobody serves, the server falls back to
// headless (Qt would abort in its display plugin), says so and serves.
TEST(ServiceStart, ADisplayThatDoesNotAnswerFallsBackToHeadless) {
  const int display = UnusedDisplay();
  ASSERT_GT(display, 0);
  TestServer s;
  s.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
  s.environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
  s.environment().insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
  s.start({});
  ASSERT_TRUE(s.waitServing()) << s.errors().toStdString();
  ASSERT_FALSE(s.rawLines().isEmpty());
  EXPECT_TRUE(s.rawLines()[0].endsWith(QStringLiteral("Z warning: DISPLAY=:%1 does not answer: running headless").arg(display)))
      << s.rawLines()[0].toStdString();
  Client c(s.port());
  EXPECT_EQ(Ask(c, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  EndCleanly(s);
}

// --listen narrows the listener to one address; an address that is not
// this machine's is a start that fails.
TEST(ServiceStart, ListenOnLoopbackOnly) {
  TestServer s;
  s.start({QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
  ASSERT_TRUE(s.waitServing()) << s.errors().toStdString();
  ASSERT_TRUE(s.waitLogLine(QStringLiteral("listening on 127.0.0.1 port %1").arg(s.port())));
  Client c(s.port());
  EXPECT_EQ(Ask(c, "RQST", "hello"), Frame("RQST", "Answer to hello"));
  // The same port on another local address is free: the server holds only
  // 127.0.0.1 (on every address it would hold ::1 too).
  QTcpServer probe;
  if (probe.listen(QHostAddress::LocalHostIPv6, 0)) {
    probe.close();
    QTcpServer other;
    EXPECT_TRUE(other.listen(QHostAddress::LocalHostIPv6, static_cast<quint16>(s.port())));
  }
  EndCleanly(s);

  TestServer elsewhere;
  elsewhere.start({QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("192.0.2.1")});
  ASSERT_TRUE(elsewhere.waitExit());
  EXPECT_EQ(elsewhere.process().exitCode(), 1);
  EXPECT_TRUE(elsewhere.errors().contains(QStringLiteral("cannot listen on 192.0.2.1 port ")));
  EXPECT_FALSE(QFileInfo::exists(elsewhere.lockFile()));
}

// The service manager hears that the server is ready once it listens, with
// the port in its status, and that it is stopping on SIGTERM.
TEST(ServiceStart, TheServiceManagerHearsReadyAndStopping) {
  TestServer s;
  NotifySocket notify(s.root() + QStringLiteral("/notify"));
  ASSERT_TRUE(notify.Bound());
  s.environment().insert(QStringLiteral("NOTIFY_SOCKET"), s.root() + QStringLiteral("/notify"));
  s.start();
  ASSERT_TRUE(notify.Wait("READY=1"));
  EXPECT_EQ(notify.received.value(0), QByteArray("READY=1\nSTATUS=listening on port ") + QByteArray::number(s.port()));
  s.signal(SIGTERM);
  EXPECT_TRUE(notify.Wait("STOPPING=1"));
  ASSERT_TRUE(s.waitExit());
  EXPECT_EQ(s.process().exitCode(), 0);
}

}  // namespace
