// Round trips through the host framework against the bare socket server
// host, and the idle cost of a headless server, in one run.
//
//   hostfw_bench [--frames N] [--clients 1,10] [--idle-seconds S]
//
// Two server processes on loopback: hostfw_testserver (headless, its log to
// /dev/null, the test instrument answering every frame) and a bare host made
// of mesorb alone (this program again with --bare-host), which takes every
// frame on the attention message and sends it straight back. One client
// thread drives N connections, each sending one frame and waiting for the
// answer before sending the next; the clients are the approach of the
// mesorb benchmark. Then the headless server is left idle for S seconds and
// its CPU time and resident memory are read from /proc.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/framing.h"
#include "platform/msgtarget.h"
#include "platform/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kFrame = frame::Build("RQST", "Carry out preload checks");

// ---------------------------------------------------------------------------
// The bare host: mesorb bound once, every frame sent straight back.

using SendFn = int (*)(const char*, const int*);
using ReceiveFn = int (*)(char*, int*);
using IntFn = int (*)(int);
using CountFn = int (*)();
using HandleFn = int (*)(void*);

int RunBareHost() {
  int argc = 1;
  char name[] = "bare-host";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  plat::LibHandle lib = plat::loadLibrary("Mesorb");
  if (!lib) return 1;
  auto send = reinterpret_cast<SendFn>(plat::getProcAddress(lib, "ServerSendTo"));
  auto receive = reinterpret_cast<ReceiveFn>(plat::getProcAddress(lib, "ServerReceiveFrom"));
  auto* attention = static_cast<int*>(plat::getProcAddress(lib, "RequestAttention"));
  auto setPort = reinterpret_cast<IntFn>(plat::getProcAddress(lib, "SetNextPortNo"));
  auto setHandle = reinterpret_cast<HandleFn>(plat::getProcAddress(lib, "SetHostHandle"));
  auto getPort = reinterpret_cast<CountFn>(plat::getProcAddress(lib, "GetPortNo"));
  if (!send || !receive || !attention || !setPort || !setHandle || !getPort) return 1;
  std::string buffer(10012, '\0');
  plat::MessageTarget target;
  target.setMessageHandler([&](unsigned msg, qintptr, qintptr) {
    if (msg != 0x800A) return;
    while (*attention > 0) {
      int id = 0;
      if (receive(buffer.data(), &id) != 1) break;
      if (id == 0) continue;
      buffer[static_cast<std::size_t>(frame::ReadBodyLength(buffer.data()) + frame::kHeaderSize)] = '\0';
      send(buffer.data(), &id);
    }
  });
  setPort(0);
  setHandle(target.handle());
  std::printf("%d\n", getPort());
  std::fflush(stdout);
  return app.exec();
}

// ---------------------------------------------------------------------------
// Clients

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Result {
  bool ok = false;
  std::size_t frames = 0;
  double medianUs = 0, p99Us = 0, framesPerSecond = 0;
};

Result Run(int port, int clients, std::size_t frames) {
  Result r;
  struct Conn {
    int fd;
    std::string in;
    Clock::time_point sent;
  };
  std::vector<Conn> conns;
  std::vector<pollfd> fds;
  for (int i = 0; i < clients; ++i) {
    const int fd = Connect(port);
    if (fd < 0) return r;
    conns.push_back({fd, {}, {}});
    fds.push_back({fd, POLLIN, 0});
  }
  const std::size_t warmup = std::max<std::size_t>(frames / 10, static_cast<std::size_t>(clients) * 5);
  const std::size_t total = frames + warmup;
  std::vector<double> rtts;
  std::size_t started = 0, done = 0;
  Clock::time_point measureStart;
  bool ok = true;
  const auto sendOne = [&](Conn& c) {
    c.sent = Clock::now();
    ++started;
    return send(c.fd, kFrame.data(), kFrame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kFrame.size());
  };
  for (auto& c : conns) ok = ok && sendOne(c);
  char buf[65536];
  while (ok && done < total) {
    if (poll(fds.data(), fds.size(), 10000) <= 0) {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < fds.size() && ok; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn& c = conns[i];
      const ssize_t got = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) {
        ok = false;
        break;
      }
      c.in.append(buf, static_cast<std::size_t>(got));
      // One answer a frame: wait until it is whole.
      if (c.in.size() < 8) continue;
      const std::size_t size = static_cast<std::size_t>(frame::ReadBodyLength(c.in.data())) + frame::kHeaderSize;
      if (c.in.size() < size) continue;
      c.in.erase(0, size);
      const auto now = Clock::now();
      ++done;
      if (done == warmup) measureStart = now;
      if (done > warmup) rtts.push_back(std::chrono::duration<double, std::micro>(now - c.sent).count());
      if (started < total && !sendOne(c)) ok = false;
    }
  }
  const auto end = Clock::now();
  for (auto& c : conns) close(c.fd);
  if (!ok || rtts.empty()) return r;
  std::sort(rtts.begin(), rtts.end());
  r.ok = true;
  r.frames = rtts.size();
  r.medianUs = rtts[rtts.size() / 2];
  r.p99Us = rtts[std::min(rtts.size() - 1, rtts.size() * 99 / 100)];
  r.framesPerSecond = static_cast<double>(rtts.size()) / std::chrono::duration<double>(end - measureStart).count();
  return r;
}

std::vector<int> ParseList(const char* s) {
  std::vector<int> out;
  for (const char* p = s; *p;) {
    out.push_back(std::atoi(p));
    p = std::strchr(p, ',');
    if (!p) break;
    ++p;
  }
  return out;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// CPU time (ticks) and resident memory (kB) of a process.
bool ProcessUsage(qint64 pid, long long* ticks, long long* rssKb) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  // Fields after the command's closing parenthesis; utime and stime are the
  // 14th and 15th fields of the line.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (f.size() < 13) return false;
  *ticks = f[11].toLongLong() + f[12].toLongLong();
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& l : status.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) *rssKb = l.mid(6).trimmed().split(' ').first().toLongLong();
  return true;
}

// A running headless test server: until its lock file is there.
bool StartServer(QProcess& p, const QTemporaryDir& dir, int port) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), dir.path() + QStringLiteral("/common"));
  env.remove(QStringLiteral("OXAR_TIME_SCALE"));
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral(HOSTFW_TESTSERVER), {QStringLiteral("--headless"), QStringLiteral("--port"), QString::number(port)});
  if (!p.waitForStarted(5000)) return false;
  const QString lock = dir.path() + QStringLiteral("/common/Oxar/OxarXBT/Hostfwtest.lck");
  for (int i = 0; i < 500 && p.state() == QProcess::Running; ++i) {
    if (QFile::exists(lock)) return true;
    plat::waitMs(10);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-host") == 0) return RunBareHost();
  std::size_t frames = 5000;
  std::vector<int> clientCounts = {1, 10};
  int idleSeconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = static_cast<std::size_t>(std::atol(argv[++i]));
    else if (a == "--clients" && i + 1 < argc) clientCounts = ParseList(argv[++i]);
    else if (a == "--idle-seconds" && i + 1 < argc) idleSeconds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--clients 1,10] [--idle-seconds S]\n", argv[0]);
      return 2;
    }
  }
  QCoreApplication app(argc, argv);
  plat::setTimeScale(1.0);

  QProcess bare;
  bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-host")});
  if (!bare.waitForReadyRead(10000)) {
    std::fprintf(stderr, "the bare host did not start\n");
    return 1;
  }
  const int barePort = bare.readLine().trimmed().toInt();
  QTemporaryDir dir;
  QProcess server;
  const int serverPort = FreePort();
  if (!StartServer(server, dir, serverPort)) {
    std::fprintf(stderr, "the test server did not start\n");
    bare.kill();
    bare.waitForFinished(5000);
    return 1;
  }

  std::printf("frame: %zu bytes, %zu measured round trips per run\n", kFrame.size(), frames);
  std::printf("%-8s %-10s %9s %10s %10s %11s\n", "clients", "server", "frames", "median_us", "p99_us", "frames/s");
  bool ok = true;
  for (int n : clientCounts) {
    const Result b = Run(barePort, n, frames);
    const Result h = Run(serverPort, n, frames);
    for (const auto& [name, r] : {std::pair<const char*, const Result&>{"bare", b}, {"framework", h}}) {
      if (!r.ok) {
        std::printf("%-8d %-10s FAILED\n", n, name);
        ok = false;
        continue;
      }
      std::printf("%-8d %-10s %9zu %10.1f %10.1f %11.0f\n", n, name, r.frames, r.medianUs, r.p99Us, r.framesPerSecond);
    }
    if (b.ok && h.ok)
      std::printf("%3d client(s) framework/bare: median %.2fx  p99 %.2fx  frames/s %.2fx\n", n,
                  h.medianUs / b.medianUs, h.p99Us / b.p99Us, h.framesPerSecond / b.framesPerSecond);
  }
  bare.kill();
  bare.waitForFinished(5000);

  if (idleSeconds > 0) {
    long long t0 = 0, t1 = 0, rss0 = 0, rss1 = 0;
    ProcessUsage(server.processId(), &t0, &rss0);
    const auto start = Clock::now();
    plat::waitMs(idleSeconds * 1000);
    ProcessUsage(server.processId(), &t1, &rss1);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = static_cast<double>(t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("\nidle headless server over %.0f s: CPU %.3f s (%.3f %%), resident memory %lld kB (was %lld kB)\n",
                wall, cpu, 100.0 * cpu / wall, rss1, rss0);
  }
  server.terminate();
  server.waitForFinished(5000);
  return ok ? 0 : 1;
}
