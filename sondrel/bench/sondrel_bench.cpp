// sondrel_bench: how long a client waits for sondrel's answer to a request,
// side by side with the recorder interface library's own answer time; what
// an idle sondrel costs; and how late the data lines of a drop reach a
// client.
//
//   sondrel_bench [--requests N] [--depth METRES] [--rate HZ] [--idle SECONDS]
//
// Starts the recorder simulator (with a transcript) and sondrel headless in
// a scratch world at real time. Then:
//  1. Idle: sondrel's processor time over `idle` seconds while it serves and
//     nobody asks (/proc/<pid>/stat).
//  2. "RQST" "Configuration query" (answered by the library without a word
//     to the recorder): the time from the send to the whole answer, N
//     requests at random moments (0 to 400 ms after the previous answer) and
//     N / 4 sent as soon as the previous answer is in.
//  3. A drop (T5 to the depth, the recorder sending `rate` lines a second):
//     for every DATA line, the time the client had it less the time the
//     simulator wrote the recorder's line (its transcript), both UTC.
//  4. Beside 2, the same request to the library loaded by name in this
//     process: MessageRQST, then ReadFullMsg until the answer is there.
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "ostrel/ostrel.h"
#include "platform/dynlib.h"
#include "sondrel/tests/kit.h"

namespace {

using sondreltest::Client;
using sondreltest::Frame;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintLatency(const char* what, const std::vector<double>& ms) {
  // In microseconds: the library itself answers within a few.
  std::printf("%-58s median %8.1f us, p99 %8.1f us, min %8.1f us, max %8.1f us\n", what, 1000 * Percentile(ms, 0.5),
              1000 * Percentile(ms, 0.99), 1000 * Percentile(ms, 0.0), 1000 * Percentile(ms, 1.0));
  std::fflush(stdout);
}

bool Expect(Client& c, const std::string& head, const std::string& body, const std::string& answer) {
  c.Send(head, body);
  const std::string got = c.ReadFrame(60000);
  if (got == Frame(head == "RQST" ? "INFO" : "CONT", answer)) return true;
  std::fprintf(stderr, "sondrel_bench: %s answered \"%s\"\n", body.c_str(), got.c_str());
  return false;
}

// The library in this process, loaded by name as sondrel loads it: the time
// from MessageRQST to its answer being there for ReadFullMsg, `n` times.
bool LibraryDirect(int n, std::vector<double>* ms) {
  plat::LibHandle lib = plat::loadLibrary("ostrel.dll");
  if (!lib) return false;
  auto init = reinterpret_cast<OstrelInit>(plat::getProcAddress(lib, "InitPelioIF"));
  auto rqst = reinterpret_cast<OstrelMessage>(plat::getProcAddress(lib, "MessageRQST"));
  auto read = reinterpret_cast<OstrelReadFullMsg>(plat::getProcAddress(lib, "ReadFullMsg"));
  if (!init || !rqst || !read) return false;
  init();
  char text[] = "Configuration query";
  int id = 0;
  char head[20], body[10000];
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    rqst(1, text);
    while (read(&id, head, body) < 0) {
      if (MsSince(start) > 10000) return false;
      QThread::yieldCurrentThread();
    }
    ms->push_back(MsSince(start));
    if (std::string(body) != "The system has not been configured") return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int requests = 200;
  double depth = 200;
  int rate = 10;
  int idle = 60;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--requests")) requests = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--depth")) depth = args[i + 1].toDouble();
    else if (args[i] == QLatin1String("--rate")) rate = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--idle")) idle = args[i + 1].toInt();
  }
  if (requests < 1 || depth <= 0 || depth > 4000 || rate < 1 || idle < 1 || args.size() % 2 == 0) {
    std::fprintf(stderr, "usage: sondrel_bench [--requests N] [--depth METRES] [--rate HZ] [--idle SECONDS]\n");
    return 2;
  }

  sondreltest::World world(1.0, QStringLiteral("sondrel-bench"));
  const QString transcript = world.path(QStringLiteral("transcript"));
  sondreltest::Recorder recorder(world, {"--model", "pelio", "--rate", QString::number(rate), "--transcript", transcript,
                                         "--insert-delay", "100"});
  sondreltest::Server server(world);
  server.start();
  if (!recorder.ready() || !server.waitServing()) {
    std::fprintf(stderr, "sondrel_bench: the simulator or sondrel did not start\n");
    return 1;
  }

  // 1. Idle.
  {
    const oxartest::ProcessUsage before = oxartest::processUsage(server.pid());
    const auto start = Clock::now();
    sondreltest::PumpUntil([] { return false; }, idle * 1000);
    const oxartest::ProcessUsage after = oxartest::processUsage(server.pid());
    const double seconds = MsSince(start) / 1000;
    std::printf("idle sondrel over %.0f s: %.3f %% of a core (%.1f ms of processor time), resident %ld KiB\n", seconds,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
                1000 * (after.cpuSeconds - before.cpuSeconds), after.rssKb);
    for (const auto& [name, used] : after.threadCpuSeconds) {
      const auto was = before.threadCpuSeconds.find(name);
      const double spent = used - (was == before.threadCpuSeconds.end() ? 0.0 : was->second);
      std::printf("  thread %-22s %.4f %% of a core (%.1f ms)\n", name.toLocal8Bit().constData(), 100.0 * spent / seconds,
                  1000 * spent);
    }
    std::fflush(stdout);
  }

  // 2. Request to answer, through sondrel and straight from the library.
  Client c(server.port());
  std::mt19937 random(12345);
  for (const bool atRandom : {true, false}) {
    std::vector<double> latency;
    const int n = atRandom ? requests : std::max(1, requests / 4);
    for (int i = 0; i < n; ++i) {
      if (atRandom) sondreltest::PumpUntil([] { return false; }, static_cast<int>(random() % 400));
      const auto start = Clock::now();
      if (!Expect(c, "RQST", "Configuration query", "The system has not been configured")) return 1;
      latency.push_back(MsSince(start));
    }
    char what[100];
    std::snprintf(what, sizeof what, "RQST to answer through sondrel, %d %s:", n,
                  atRandom ? "at random moments" : "back to back");
    PrintLatency(what, latency);
  }
  // 3. A drop.
  char configure[120];
  std::snprintf(configure, sizeof configure, "Configure\r\nT5  0 204 5 1 9 1224 0 0.00225 6.691 %.1f", depth);
  if (!Expect(c, "CONT", "Hardware query", "PELIO hardware present") ||
      !Expect(c, "CONT", configure, "PELIO T5 is set up") ||
      !Expect(c, "CONT", "Carry out preload checks", "Pass preload checks") ||
      !recorder.waitEvent(QStringLiteral("canister inserted")) ||
      !Expect(c, "CONT", "Test for probe insertion", "Probe insertion detected") ||
      !Expect(c, "CONT", "Carry out prelaunch checks", "Pass prelaunch checks") ||
      !Expect(c, "CONT", "Commence launch", "Pass commence launch"))
    return 1;
  const oxartest::ProcessUsage before = oxartest::processUsage(server.pid());
  const auto launched = Clock::now();
  std::vector<long long> received;
  for (;;) {
    const std::string f = c.ReadFrame(recorder.hasEvent(QStringLiteral("drop-end")) ? 2000 : 15000);
    if (f.empty()) break;
    if (f.compare(0, 4, "DATA") == 0) received.push_back(sondreltest::utcMsOfDay());
  }
  const oxartest::ProcessUsage after = oxartest::processUsage(server.pid());
  // This recorder's serial number leaves its first data line out: DATA
  // line k is the recorder's line k + 1.
  const std::vector<long long> written = sondreltest::recorderDataLinesWritten(transcript);
  std::vector<double> lag;
  for (std::size_t k = 0; k < received.size() && k + 1 < written.size(); ++k)
    lag.push_back(static_cast<double>(received[k] - written[k + 1]));
  const long long lost = static_cast<long long>(written.size()) - 1 - static_cast<long long>(received.size());
  std::printf("DATA lag over %zu lines of a %d Hz drop to %.0f m: median %.0f ms, p99 %.0f ms, max %.0f ms, "
              "lines lost %lld; sondrel %.2f %% of a core, resident %ld KiB (peak %ld KiB)\n",
              lag.size(), rate, depth, Percentile(lag, 0.5), Percentile(lag, 0.99), Percentile(lag, 1.0), lost,
              100.0 * (after.cpuSeconds - before.cpuSeconds) / (MsSince(launched) / 1000), after.rssKb,
              after.peakRssKb);
  std::fflush(stdout);

  {
    // After the drop, so that nothing else touches the recorder meanwhile.
    // The library in this process lives in the same world (its settings,
    // serial device map, named mutexes).
    world.enter();
    std::vector<double> latency;
    const int n = std::max(1, requests / 4);
    if (!LibraryDirect(n, &latency)) {
      std::fprintf(stderr, "sondrel_bench: the library in this process did not answer\n");
      return 1;
    }
    char what[100];
    std::snprintf(what, sizeof what, "MessageRQST to answer in the library itself, %d:", n);
    PrintLatency(what, latency);
  }

  return 0;
}
