// grellan: the network entry library ("Grellan.dll") for a Bandu recorder
// on the ship's network.
//
// The recorder is reached over TCP at the address given to IPSetFind, on
// port 58297 (the recorder's data port; OXAR_GRELLAN_PORT overrides it, for
// tests on loopback). The search is a connection: IsPelio is 1 while the
// last search reached the recorder and the connection has not failed since,
// -1 otherwise. With no address set, nothing is found. Input waiting when the
// connection is made is thrown away. Reads never block;
// a closed or failed connection reads as a failure, which closes it, runs
// one fresh search and one more attempt. The caller serialises calls (ostrel
// holds its device mutex); a lock of our own keeps the state sound anyway.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "grellin/grellin.h"

namespace grellan {
namespace {

constexpr int kDefaultPort = 58297;
constexpr int kConnectTimeoutMs = 1000;
constexpr std::size_t kMaxAddress = 49;

struct State {
  std::mutex lock;
  std::string address;  // where to look
  std::string current;  // where the recorder was found
  int fd = -1;
  int found = -1;
};

State& state() {
  static State s;
  return s;
}

int recorderPort() {
  if (const char* text = std::getenv("OXAR_GRELLAN_PORT"); text && *text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end == '\0' && port > 0 && port < 65536) return static_cast<int>(port);
  }
  return kDefaultPort;
}

void closeConnection(State& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

// Waits for the socket to become ready; real milliseconds (these bound a
// network operation, not a protocol step).
bool waitReady(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & events) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
  }
}

int search(State& s) {
  closeConnection(s);
  s.current.clear();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(recorderPort()));
  if (s.address.empty() || inet_pton(AF_INET, s.address.c_str(), &peer.sin_addr) != 1) return s.found = -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return s.found = -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
  if (!ok && errno == EINPROGRESS && waitReady(fd, POLLOUT, kConnectTimeoutMs)) {
    int error = 0;
    socklen_t size = sizeof error;
    ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  if (!ok) {
    ::close(fd);
    return s.found = -1;
  }
  // Whatever the recorder said before we connected is stale: thrown away.
  char stale[512];
  for (int total = 0; total < (1 << 20);) {
    const ssize_t n = ::recv(fd, stale, sizeof stale, MSG_DONTWAIT);
    if (n > 0) {
      total += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      ::close(fd);
      return s.found = -1;
    }
    break;
  }
  s.fd = fd;
  s.current = s.address;
  return s.found = 1;
}

// One non-blocking read: the count (0 when nothing waits), -1 when the
// connection is gone.
int readOnce(State& s, char* bytes, int wanted) {
  if (s.fd < 0 && search(s) < 0) return -1;
  if (wanted == 0) return 0;
  for (;;) {
    const ssize_t n = ::recv(s.fd, bytes, static_cast<std::size_t>(wanted), MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    closeConnection(s);  // closed by the recorder, or failed
    s.found = -1;
    return -1;
  }
}

bool sendAll(int fd, const char* bytes, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 + 100 * count);
  while (count > 0) {
    const ssize_t n = ::send(fd, bytes, static_cast<std::size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes += n;
      count -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !waitReady(fd, POLLOUT, static_cast<int>(left.count()))) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace
}  // namespace grellan

using grellan::state;

extern "C" {


GRELLIN_API int IsPelio(void) {
  auto& s = state();
  std::lock_guard lock(s.lock);
  return s.found;
}

GRELLIN_API int OpenPelio(void) {
  auto& s = state();
  std::lock_guard lock(s.lock);
  return grellan::search(s);
}

GRELLIN_API int ClosePelio(void) {
  auto& s = state();
  std::lock_guard lock(s.lock);
  const bool open = s.fd >= 0;
  grellan::closeConnection(s);
  return open ? 1 : 0;
}

GRELLIN_API int ReadFromXBT(char* buf, int* len) {
  if (!buf || !len) return -1;
  auto& s = state();
  std::lock_guard lock(s.lock);
  const int wanted = std::clamp(*len, 0, GRELLIN_MAX_READ);
  int n = grellan::readOnce(s, buf, wanted);
  if (n < 0) n = grellan::readOnce(s, buf, wanted);  // one fresh search, one more attempt
  if (n < 0) {
    *len = 0;
    buf[0] = '\0';
    return -1;
  }
  buf[n] = '\0';
  *len = n;
  return 0;
}

GRELLIN_API int WriteToXBT(const char* buf, int* len) {
  if (!buf || !len) return -1;
  auto& s = state();
  std::lock_guard lock(s.lock);
  const int count = static_cast<int>(strnlen(buf, static_cast<std::size_t>(std::clamp(*len, 0, GRELLIN_MAX_WRITE))));
  if (s.fd < 0 && grellan::search(s) < 0) return -1;
  if (!grellan::sendAll(s.fd, buf, count)) {
    grellan::closeConnection(s);
    s.found = -1;
    return -1;
  }
  return 0;
}

GRELLIN_API int IPSetFind(char* address) {
  auto& s = state();
  std::lock_guard lock(s.lock);
  const std::string wanted = address ? std::string(address, strnlen(address, grellan::kMaxAddress)) : std::string();
  if (wanted != s.address) {
    // A new place to look: what was found elsewhere no longer counts.
    grellan::closeConnection(s);
    s.found = -1;
    s.current.clear();
  }
  s.address = wanted;
  return 0;
}

GRELLIN_API int IPGetCurrent(char* out) {
  if (!out) return -1;
  auto& s = state();
  std::lock_guard lock(s.lock);
  const std::size_t n = std::min(s.current.size(), grellan::kMaxAddress);
  std::memcpy(out, s.current.data(), n);
  out[n] = '\0';
  return 0;
}

}  // extern "C"
