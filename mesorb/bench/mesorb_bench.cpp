// Round trips through mesorb and a minimal host, side by side with a plain
// echo server, on loopback in one run.
//
//   mesorb_bench [--frames N] [--rounds R] [--clients 1,10,100] [--burst 200]
//
// Both servers run on the main thread's Qt event loop, as a host's
// user-interface thread runs mesorb. The minimal host takes every frame on
// the attention message and sends it straight back with ServerSendTo; the
// echo server writes back whatever it reads. One client thread drives N
// connections, each sending one frame and waiting for its answer before
// sending the next. For every client count and server: median and 99th
// percentile round trip and frames per second, then the ratio mesorb/echo.
// Then a burst per round: 200 clients connect at once, each asking "Get Host
// Program" (answered by mesorb itself; the echo server sends it back), and
// the time until every one has its answer.
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mesorb/mesorb.h"
#include "platform/dynlib.h"
#include "platform/framing.h"
#include "platform/msgtarget.h"
#include "platform/tests/support/roundtrips.h"

namespace {

const std::string kFrame = frame::Build("RQST", "Carry out preload checks");
const std::string kAskHost = frame::Build("SERV", "Get Host Program");

struct Result {
  int clients = 0;
  const char* server = "";
  loopclient::RoundTrips rt;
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

Result Run(const char* server, int port, int clients, std::size_t frames) {
  Result r;
  r.clients = clients;
  r.server = server;
  r.rt = loopclient::MeasureRoundTrips(port, clients, frames, kFrame);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t frames = 20000;
  int rounds = 1;
  std::vector<int> clientCounts = {1, 10, 100};
  int burstClients = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = static_cast<std::size_t>(std::atol(argv[++i]));
    else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (a == "--clients" && i + 1 < argc) clientCounts = loopclient::ParseCounts(argv[++i]);
    else if (a == "--burst" && i + 1 < argc) burstClients = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--rounds R] [--clients 1,10,100] [--burst 200]\n", argv[0]);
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
  std::vector<loopclient::Burst> bursts;
  std::thread clientThread([&] {
    for (int round = 0; round < rounds; ++round) {
      for (int n : clientCounts) {
        results.push_back(Run("mesorb", mesorbPort, n, frames));
        results.push_back(Run("echo", echoPort, n, frames));
      }
      if (burstClients > 0) {
        bursts.push_back(loopclient::MeasureBurst(mesorbPort, burstClients, kAskHost));
        bursts.push_back(loopclient::MeasureBurst(echoPort, burstClients, kAskHost));
      }
    }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  clientThread.join();

  std::printf("frame: %zu bytes, %zu measured round trips per run, %d round(s)\n", kFrame.size(), frames, rounds);
  std::printf("%-8s %-7s %9s %10s %10s %11s %11s\n", "clients", "server", "frames", "median_us", "p99_us", "frames/s",
              "connect_ms");
  bool ok = true;
  for (const Result& r : results) {
    if (!r.rt.ok) {
      std::printf("%-8d %-7s FAILED\n", r.clients, r.server);
      ok = false;
      continue;
    }
    std::printf("%-8d %-7s %9zu %10.1f %10.1f %11.0f %11.1f\n", r.clients, r.server, r.rt.frames, r.rt.medianUs,
                r.rt.p99Us, r.rt.framesPerSecond, r.rt.connectMs);
  }
  std::printf("\nratio mesorb/echo (round trip: lower is better for mesorb; frames/s: higher is)\n");
  for (std::size_t i = 0; i + 1 < results.size(); i += 2) {
    const loopclient::RoundTrips& a = results[i].rt;
    const loopclient::RoundTrips& b = results[i + 1].rt;
    if (!a.ok || !b.ok) continue;
    std::printf("%3d client(s): median %.2fx  p99 %.2fx  frames/s %.2fx\n", results[i].clients, a.medianUs / b.medianUs,
                a.p99Us / b.p99Us, a.framesPerSecond / b.framesPerSecond);
  }
  for (std::size_t i = 0; i + 1 < bursts.size(); i += 2) {
    const loopclient::Burst& a = bursts[i];
    const loopclient::Burst& b = bursts[i + 1];
    if (i == 0) std::printf("\nburst: %d clients connect at once and ask \"Get Host Program\"\n", burstClients);
    std::printf("mesorb %s %d answered in %.1f ms   echo %s %d answered in %.1f ms\n", a.ok ? "ok" : "FAILED",
                a.answered, a.ms, b.ok ? "ok" : "FAILED", b.answered, b.ms);
    ok = ok && a.ok && b.ok;
  }
  return ok ? 0 : 1;
}
