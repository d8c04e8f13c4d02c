// Round trips through mesorb and a minimal host, side by side with a plain
// echo server, on loopback in one run.
//
//   mesorb_bench [--frames N] [--rounds R] [--clients 1,10,100]
//
// Both servers run on the main thread's Qt event loop, as a host's
// user-interface thread runs mesorb. The minimal host takes every frame on
// the attention message and sends it straight back with ServerSendTo; the
// echo server writes back whatever it reads. One client thread drives N
// connections, each sending one frame and waiting for its answer before
// sending the next. For every client count and server: median and 99th
// percentile round trip and frames per second, then the ratio mesorb/echo.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mesorb/mesorb.h"
#include "platform/dynlib.h"
#include "platform/framing.h"
#include "platform/msgtarget.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kFrame = frame::Build("RQST", "Carry out preload checks");

struct Result {
  int clients = 0;
  const char* server = "";
  std::size_t frames = 0;
  double medianUs = 0, p99Us = 0, framesPerSecond = 0;
  bool ok = true;
};

// ---------------------------------------------------------------------------
// The minimal host: binds the exports once, answers on the attention message.

struct MinimalHost {
  plat::LibHandle lib = nullptr;
  MesorbServerSendTo send = nullptr;
  MesorbServerReceiveFrom receive = nullptr;
  int* attention = nullptr;
  plat::MessageTarget target;
  std::string buffer = std::string(MESORB_RECEIVE_BUFFER_SIZE + 1, '\0');

  bool Start(int* port) {
    lib = plat::loadLibrary("Mesorb");
    if (!lib) return false;
    send = reinterpret_cast<MesorbServerSendTo>(plat::getProcAddress(lib, "ServerSendTo"));
    receive = reinterpret_cast<MesorbServerReceiveFrom>(plat::getProcAddress(lib, "ServerReceiveFrom"));
    attention = static_cast<int*>(plat::getProcAddress(lib, "RequestAttention"));
    auto setPort = reinterpret_cast<MesorbSetNextPortNo>(plat::getProcAddress(lib, "SetNextPortNo"));
    auto setHandle = reinterpret_cast<MesorbSetHostHandle>(plat::getProcAddress(lib, "SetHostHandle"));
    auto status = reinterpret_cast<MesorbCount>(plat::getProcAddress(lib, "GetServerStatus"));
    auto getPort = reinterpret_cast<MesorbCount>(plat::getProcAddress(lib, "GetPortNo"));
    if (!send || !receive || !attention || !setPort || !setHandle || !status || !getPort) return false;
    target.setMessageHandler([this](unsigned msg, qintptr, qintptr) {
      if (msg != MESORB_MSG_ATTENTION) return;
      while (*attention > 0) {
        int id = 0;
        if (receive(buffer.data(), &id) != 1) break;
        if (id == 0) continue;
        // The frame comes without a terminator: its length field says where
        // it ends.
        buffer[static_cast<std::size_t>(frame::ReadBodyLength(buffer.data()) + frame::kHeaderSize)] = '\0';
        send(buffer.data(), &id);
      }
    });
    setPort(0);
    setHandle(target.handle());
    *port = getPort();
    return status() == 1 && *port > 0;
  }
};

// ---------------------------------------------------------------------------
// The plain echo server.

struct EchoServer {
  QTcpServer server;
  bool Start(int* port) {
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
          s->write(s->readAll());
          s->flush();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    if (!server.listen(QHostAddress::Any, 0)) return false;
    *port = server.serverPort();
    return true;
  }
};

// ---------------------------------------------------------------------------
// The client side: N connections, each waiting for its answer.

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

Result Run(const char* server, int port, int clients, std::size_t frames) {
  Result r;
  r.clients = clients;
  r.server = server;
  struct Conn {
    int fd;
    std::size_t got = 0;
    Clock::time_point sent;
  };
  std::vector<Conn> conns;
  std::vector<pollfd> fds;
  for (int i = 0; i < clients; ++i) {
    const int fd = Connect(port);
    if (fd < 0) {
      r.ok = false;
      break;
    }
    conns.push_back({fd, 0, Clock::time_point{}});
    fds.push_back({fd, POLLIN, 0});
  }
  const std::size_t warmup = std::max<std::size_t>(frames / 10, static_cast<std::size_t>(clients) * 5);
  const std::size_t total = frames + warmup;
  std::vector<double> rtts;
  rtts.reserve(frames);
  std::size_t started = 0, done = 0;
  Clock::time_point measureStart;
  const auto sendOne = [&](Conn& c) {
    c.got = 0;
    c.sent = Clock::now();
    ++started;
    return send(c.fd, kFrame.data(), kFrame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kFrame.size());
  };
  for (auto& c : conns)
    if (r.ok && !sendOne(c)) r.ok = false;
  char buf[4096];
  while (r.ok && done < total) {
    // A guard only: an answer that takes ten seconds means a failure.
    const int n = poll(fds.data(), fds.size(), 10000);
    if (n <= 0) {
      r.ok = false;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn& c = conns[i];
      const ssize_t got = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) {
        r.ok = false;
        break;
      }
      c.got += static_cast<std::size_t>(got);
      if (c.got < kFrame.size()) continue;
      const auto now = Clock::now();
      ++done;
      if (done == warmup) measureStart = now;
      if (done > warmup) rtts.push_back(std::chrono::duration<double, std::micro>(now - c.sent).count());
      if (started < total && !sendOne(c)) r.ok = false;
    }
  }
  const auto end = Clock::now();
  for (auto& c : conns) close(c.fd);
  if (!r.ok || rtts.empty()) {
    r.ok = false;
    return r;
  }
  std::sort(rtts.begin(), rtts.end());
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

}  // namespace

int main(int argc, char** argv) {
  std::size_t frames = 20000;
  int rounds = 1;
  std::vector<int> clientCounts = {1, 10, 100};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = static_cast<std::size_t>(std::atol(argv[++i]));
    else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (a == "--clients" && i + 1 < argc) clientCounts = ParseList(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--rounds R] [--clients 1,10,100]\n", argv[0]);
      return 2;
    }
  }

  QCoreApplication app(argc, argv);
  MinimalHost host;
  EchoServer echo;
  int mesorbPort = 0, echoPort = 0;
  if (!host.Start(&mesorbPort)) {
    std::fprintf(stderr, "cannot start mesorb: %s\n", plat::lastLibraryError().c_str());
    return 1;
  }
  if (!echo.Start(&echoPort)) {
    std::fprintf(stderr, "cannot start the echo server\n");
    return 1;
  }

  std::vector<Result> results;
  std::thread clientThread([&] {
    for (int round = 0; round < rounds; ++round)
      for (int n : clientCounts) {
        results.push_back(Run("mesorb", mesorbPort, n, frames));
        results.push_back(Run("echo", echoPort, n, frames));
      }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  clientThread.join();

  std::printf("frame: %zu bytes, %zu measured round trips per run, %d round(s)\n", kFrame.size(), frames, rounds);
  std::printf("%-8s %-7s %9s %10s %10s %11s\n", "clients", "server", "frames", "median_us", "p99_us", "frames/s");
  bool ok = true;
  for (const Result& r : results) {
    if (!r.ok) {
      std::printf("%-8d %-7s FAILED\n", r.clients, r.server);
      ok = false;
      continue;
    }
    std::printf("%-8d %-7s %9zu %10.1f %10.1f %11.0f\n", r.clients, r.server, r.frames, r.medianUs, r.p99Us,
                r.framesPerSecond);
  }
  std::printf("\nratio mesorb/echo (round trip: lower is better for mesorb; frames/s: higher is)\n");
  for (std::size_t i = 0; i + 1 < results.size(); i += 2) {
    const Result& a = results[i];
    const Result& b = results[i + 1];
    if (!a.ok || !b.ok) continue;
    std::printf("%3d client(s): median %.2fx  p99 %.2fx  frames/s %.2fx\n", a.clients, a.medianUs / b.medianUs,
                a.p99Us / b.p99Us, a.framesPerSecond / b.framesPerSecond);
  }
  return ok ? 0 : 1;
}
