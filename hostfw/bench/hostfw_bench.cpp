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
// answer before sending the next (the clients of the mesorb benchmark).
// Then the headless server is left idle for S seconds and its CPU time and
// resident memory are read from /proc, side by side with a reference over
// the same seconds: this program again with --idle-loop, a Qt event loop
// with no timer and nothing to do.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/framing.h"
#include "platform/msgtarget.h"
#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/roundtrips.h"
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

// The reference for the idle figure: an event loop that waits for nothing.
int RunIdleLoop() {
  int argc = 1;
  char name[] = "idle-loop";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  return app.exec();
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
  if (argc > 1 && std::strcmp(argv[1], "--idle-loop") == 0) return RunIdleLoop();
  std::size_t frames = 5000;
  std::vector<int> clientCounts = {1, 10};
  int idleSeconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = static_cast<std::size_t>(std::atol(argv[++i]));
    else if (a == "--clients" && i + 1 < argc) clientCounts = loopclient::ParseCounts(argv[++i]);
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
  const int serverPort = loopclient::FreePort();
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
    const auto b = loopclient::MeasureRoundTrips(barePort, n, frames, kFrame);
    const auto h = loopclient::MeasureRoundTrips(serverPort, n, frames, kFrame);
    for (const auto& [name, r] : {std::pair<const char*, const loopclient::RoundTrips&>{"bare", b}, {"framework", h}}) {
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
    QProcess reference;
    reference.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--idle-loop")});
    reference.waitForStarted(5000);
    plat::waitMs(1000);  // past its start
    long long t0 = 0, t1 = 0, rss0 = 0, rss1 = 0, r0 = 0, r1 = 0, rrss = 0;
    ProcessUsage(server.processId(), &t0, &rss0);
    ProcessUsage(reference.processId(), &r0, &rrss);
    const auto start = Clock::now();
    plat::waitMs(idleSeconds * 1000);
    ProcessUsage(server.processId(), &t1, &rss1);
    ProcessUsage(reference.processId(), &r1, &rrss);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double cpu = static_cast<double>(t1 - t0) / tick;
    const double refCpu = static_cast<double>(r1 - r0) / tick;
    std::printf("\nidle over %.0f s (CPU time, share of one core, resident memory):\n", wall);
    std::printf("  headless server   %.3f s  %.3f %%  %lld kB (was %lld kB)\n", cpu, 100.0 * cpu / wall, rss1, rss0);
    std::printf("  empty event loop  %.3f s  %.3f %%  %lld kB\n", refCpu, 100.0 * refCpu / wall, rrss);
    reference.kill();
    reference.waitForFinished(5000);
  }
  server.terminate();
  server.waitForFinished(5000);
  return ok ? 0 : 1;
}
