#include "platform/tests/support/loopclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/framing.h"
#include "platform/msgtarget.h"

namespace loopclient {

std::string Frame(std::string_view head, std::string_view body) {
  char field[16];
  std::snprintf(field, sizeof field, "%04d", static_cast<int>(body.size()));
  return std::string(head) + field + "\r\n" + std::string(body);
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  if (pred()) return true;
  // A ticking timer wakes the loop up to look again when what is waited for
  // happens outside it (another process, a socket).
  plat::MessageTarget ticker;
  ticker.setTimerHandler([](unsigned) {});
  ticker.setTimer(1, 1);
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (pred()) return true;
  }
  return pred();
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// ---------------------------------------------------------------------------

int ConnectLoopback(int port, int receiveBuffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A guard only: a connection that a full backlog leaves unaccepted fails
  // after ten seconds instead of after the system's two minutes of retries.
  timeval patience{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  patience = {0, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  return fd;
}

// ---------------------------------------------------------------------------

Client::Client(int port, int receiveBuffer) : fd_(ConnectLoopback(port, receiveBuffer)), serverPort_(port) {}

Client::~Client() { Close(); }

bool Client::Send(std::string_view bytes) {
  return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void Client::Abort() {
  if (fd_ < 0) return;
  const linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

bool Client::Poll() {
  if (fd_ < 0 || closed_) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      inbox.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
    return !closed_;
  }
}

bool Client::WaitBytes(std::size_t n, int ms) {
  return PumpUntil([&] { Poll(); return inbox.size() >= n; }, ms);
}

std::string Client::Take(std::size_t n) {
  std::string head = inbox.substr(0, n);
  inbox.erase(0, n);
  return head;
}

std::string Client::ReadFrame(int ms) {
  // The inbox stays as it came (tests look at its bytes); a reader over a
  // copy of it finds where its first frame ends.
  std::optional<frame::Item> first;
  const auto whole = [&] {
    Poll();
    frame::StreamReader reader;
    reader.feed(inbox);
    first = reader.take();
    return first.has_value();
  };
  if (!PumpUntil(whole, ms) || !first->isFrame()) return {};
  inbox.erase(0, first->bytes.size());
  return std::move(first->bytes);
}

std::vector<std::string> Client::FramesFor(int ms) {
  std::vector<std::string> out;
  const QDeadlineTimer deadline(ms);
  for (;;) {
    const qint64 left = deadline.remainingTime();
    std::string f = ReadFrame(static_cast<int>(left > 0 ? left : 0));
    if (f.empty()) return out;
    out.push_back(std::move(f));
  }
}

// The server's end of this connection, as the kernel lists it in
// /proc/net/tcp or tcp6 (the server listens on every address): local port
// the server's, remote port ours. Its receive queue is what the server has
// not read yet; -1 when not found.
int Client::UnreadAtServer() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  const unsigned ours = ntohs(a.sin_port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    f.readLine();  // the header
    while (!f.atEnd()) {
      const QList<QByteArray> fields = f.readLine().simplified().split(' ');
      if (fields.size() < 5) continue;
      const unsigned local = fields[1].mid(fields[1].lastIndexOf(':') + 1).toUInt(nullptr, 16);
      const unsigned remote = fields[2].mid(fields[2].lastIndexOf(':') + 1).toUInt(nullptr, 16);
      if (local != static_cast<unsigned>(serverPort_) || remote != ours) continue;
      return static_cast<int>(fields[4].mid(fields[4].indexOf(':') + 1).toUInt(nullptr, 16));
    }
  }
  return -1;
}

bool Client::WaitServerRead(int ms) {
  return PumpUntil([&] { return UnreadAtServer() == 0; }, ms);
}

bool Client::WaitClosed(int ms) {
  return PumpUntil([&] { return !Poll(); }, ms);
}

}  // namespace loopclient
