#include "testkit.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/framing.h"
#include "platform/timing.h"

namespace mesorbtest {

namespace {

template <typename Fn>
bool Bind(plat::LibHandle lib, const char* name, Fn& fn, std::string* error) {
  fn = reinterpret_cast<Fn>(plat::getProcAddress(lib, name));
  if (!fn && error) *error += std::string("GetProcAddress Error:\n") + name + "\n";
  return fn != nullptr;
}

int LocalPort(int fd, bool peer) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if ((peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
            : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len)) != 0)
    return -1;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return -1;
}

}  // namespace

bool Mesorb::Load(std::string* error) {
  lib = plat::loadLibrary("Mesorb");
  if (!lib) {
    if (error) *error = "LoadLibrary Error: " + plat::lastLibraryError();
    return false;
  }
  bool ok = true;
  ok &= Bind(lib, "ServerSendTo", ServerSendTo, error);
  ok &= Bind(lib, "ServerReceiveFrom", ServerReceiveFrom, error);
  ok &= Bind(lib, "GetNoOfClients", GetNoOfClients, error);
  ok &= Bind(lib, "GetNoOfPendingMessages", GetNoOfPendingMessages, error);
  ok &= Bind(lib, "GetPortNo", GetPortNo, error);
  ok &= Bind(lib, "GetNextPortNo", GetNextPortNo, error);
  ok &= Bind(lib, "SetNextPortNo", SetNextPortNo, error);
  ok &= Bind(lib, "GetNextStatus", GetNextStatus, error);
  ok &= Bind(lib, "SetHostName", SetHostName, error);
  ok &= Bind(lib, "GetHostName", GetHostName, error);
  ok &= Bind(lib, "GetServerStatus", GetServerStatus, error);
  ok &= Bind(lib, "SetTestMode", SetTestMode, error);
  ok &= Bind(lib, "SetHostHandle", SetHostHandle, error);
  ok &= Bind(lib, "RequestAttention", RequestAttention, error);
  return ok;
}

void Mesorb::Unload() {
  if (lib) plat::unloadLibraryCompletely(lib);
  lib = nullptr;
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  if (pred()) return true;
  // A ticking timer makes sure the loop wakes up to look again, also when
  // what is waited for happens outside it (a client's socket).
  plat::MessageTarget ticker;
  ticker.setTimerHandler([](unsigned) {});
  ticker.setTimer(1, 1);
  const auto end = plat::tickMs() + static_cast<std::uint64_t>(ms);
  while (plat::tickMs() < end) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (pred()) return true;
  }
  return pred();
}

void PumpPending() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------------------

Client::Client(int port) : serverPort_(port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

Client::~Client() { Close(); }

void Client::Send(std::string_view bytes) {
  ASSERT_GE(fd_, 0);
  const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ASSERT_EQ(n, static_cast<ssize_t>(bytes.size())) << "one write of the whole frame";
}

void Client::Abort() {
  if (fd_ < 0) return;
  const linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Client::Poll() {
  if (fd_ < 0) return false;
  char buf[16384];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      inbox.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closedByServer_ = true;
    return !closedByServer_;
  }
}

bool Client::WaitBytes(std::size_t n, int ms) {
  return PumpUntil([&] { Poll(); return inbox.size() >= n; }, ms);
}

bool Client::WaitClosed(int ms) {
  return PumpUntil([&] { return !Poll(); }, ms);
}

std::string Client::Take(std::size_t n) {
  std::string head = inbox.substr(0, n);
  inbox.erase(0, n);
  return head;
}

// The server's end of this connection is a socket of this very process: the
// one whose local port is the server's and whose peer port is ours.
int Client::UnreadAtServer() const {
  const int ours = LocalPort(fd_, false);
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int unread = -1;
  while (dirent* e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == fd_ || fd == dirfd(dir)) continue;
    if (LocalPort(fd, false) == serverPort_ && LocalPort(fd, true) == ours) {
      int n = 0;
      if (ioctl(fd, FIONREAD, &n) == 0) unread = n;
      break;
    }
  }
  closedir(dir);
  return unread;
}

bool Client::WaitServerRead(int ms) {
  return PumpUntil([&] { return UnreadAtServer() == 0; }, ms);
}

// ---------------------------------------------------------------------------

TestHost::TestHost(Mesorb& m) : m_(m) {
  target_.setMessageHandler([this](unsigned msg, qintptr w, qintptr l) {
    if (msg != MESORB_MSG_ATTENTION || w != 0 || l != 0) {
      ++other;
      return;
    }
    ++attention;
    // A message posted just before an unload may arrive after it.
    if (!m_.lib) return;
    attentionSeen.push_back(*m_.RequestAttention);
    if (onAttention) onAttention();
  });
}

std::vector<Taken> TestHost::Drain() {
  std::vector<Taken> out;
  std::string buffer(MESORB_RECEIVE_BUFFER_SIZE, '\0');
  while (*m_.RequestAttention > 0) {
    int id = -1;
    if (m_.ServerReceiveFrom(buffer.data(), &id) != 1) break;
    const int size = frame::ReadBodyLength(buffer.data()) + frame::kHeaderSize;
    out.push_back({id, buffer.substr(0, static_cast<std::size_t>(size))});
  }
  return out;
}

// ---------------------------------------------------------------------------

void MesorbTest::SetUp() {
  std::string error;
  ASSERT_TRUE(m.Load(&error)) << error;
  host = std::make_unique<TestHost>(m);
}

void MesorbTest::TearDown() {
  PumpPending();
  m.Unload();
  // Nothing keeps the library in memory: the next load starts afresh.
  EXPECT_EQ(plat::findLoadedLibrary("Mesorb"), nullptr);
  PumpPending();
  host.reset();
}

int MesorbTest::Start() {
  EXPECT_EQ(m.SetNextPortNo(0), 1);
  m.SetHostHandle(host->handle());
  EXPECT_EQ(m.GetServerStatus(), 1);
  const int port = m.GetPortNo();
  EXPECT_GT(port, 0);
  return port;
}

std::unique_ptr<Client> MesorbTest::Connect() {
  auto c = std::make_unique<Client>(m.GetPortNo());
  EXPECT_TRUE(c->Connected());
  return c;
}

std::string Frame(std::string_view head, std::string_view body) {
  char field[8];
  std::snprintf(field, sizeof field, "%04d", static_cast<int>(body.size()));
  return std::string(head) + field + "\r\n" + std::string(body);
}

}  // namespace mesorbtest
