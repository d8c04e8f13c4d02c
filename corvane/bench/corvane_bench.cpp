// corvane_bench: figures of the transmitter server against the simulated
// Iridium modem, at real time (time scale 1).
//
//   corvane_bench [--runs N] [--idle-seconds S]
//
// 1. "Transmit current" to "Transmit finished" for a 700-byte record in
//    binary mode (three SBD messages), N runs, against the floor that the
//    exchange's pacing and the simulator's delays impose.
// 2. "Configure Iridium" to its answer with 32 placeholder ports (that do
//    not open) listed before the modem.
// 3. Processor time and memory of a headless corvane left idle S seconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvane/tests/kit.h"
#include "platform/serialmap.h"

namespace {

using corvanetest::Listener;
using loopclient::Frame;

// The floor of one record of three messages, in ms. Every stage waits for
// whole 150 ms polls: AT+CGMM 1 poll, AT+CSQ ceil(500 / 150) = 4 polls (the
// simulator's csq-delay), AT+SBDWB 1, the message 1, AT+SBDI ceil(3000 /
// 150) = 21 polls (its session-ms), AT+SBDD2 1: 29 polls; five 50 ms pauses
// between the stages; and a 2000 ms step before each message.
constexpr int kPollMs = 150;
constexpr int kPollsPerMessage = 1 + 4 + 1 + 1 + 21 + 1;
constexpr int kPausesPerMessage = 5;
constexpr int kStepMs = 2000;
constexpr int kMessages = 3;
constexpr int kFloorMs = kMessages * (kStepMs + kPollsPerMessage * kPollMs + kPausesPerMessage * 50);

std::string record() {
  std::string data;
  for (int i = 0; i < 700; ++i) data += static_cast<char>(i * 7);
  return corvanetest::loadBody("R700", data);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 3;
  int idleSeconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--idle-seconds")) idleSeconds = std::atoi(argv[i + 1]);
  }

  oxartest::World world(1.0, QStringLiteral("corvane-bench"));
  world.enter();
  for (int n = 1; n <= 32; ++n)
    plat::SerialDeviceMap::add({QStringLiteral("\\Device\\Serial%1").arg(n + 100), QStringLiteral("COM%1").arg(n),
                                world.path(QStringLiteral("ttyS%1").arg(n))});
  oxartest::SimProcess modem(world, QStringLiteral("iridium"), {"--port", "COM40", "--gateway", world.path("gw")});
  if (!modem.ready()) return std::fprintf(stderr, "no modem\n"), 1;
  auto server = corvanetest::startCorvane(world);
  if (!server->waitServing()) return std::fprintf(stderr, "corvane does not serve\n"), 1;
  Listener client(server->port());

  QElapsedTimer scan;
  scan.start();
  client.send("CONT", "Configure Iridium");
  if (!client.waitFrame(Frame("CONT", "Iridium is set up"))) return std::fprintf(stderr, "no modem found\n"), 1;
  const double scanMs = scan.nsecsElapsed() / 1e6;

  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    client.send("CONT", record());
    if (!client.waitFrame(Frame("CONT", "Added to queue"))) return 1;
    QElapsedTimer t;
    t.start();
    client.send("CONT", "Transmit current");
    if (!client.waitBody("Transmit finished:\r\nR700\r\nNo transmit in progress", 120000)) return 1;
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("700-byte record, 3 messages, %d runs: min %.0f ms, median %.0f ms, max %.0f ms\n", runs, ms.front(),
              ms[ms.size() / 2], ms.back());
  std::printf("floor %d ms; median / floor = %.3f\n", kFloorMs, ms[ms.size() / 2] / kFloorMs);
  std::printf("Configure with 32 placeholder ports before the modem: %.0f ms\n", scanMs);

  const oxartest::ProcessUsage before = oxartest::processUsage(server->pid());
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < idleSeconds * 1000LL) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(100);
  }
  const oxartest::ProcessUsage after = oxartest::processUsage(server->pid());
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  std::printf("idle %d s: CPU %.3f s (%.3f %%), resident %ld kB (before %ld kB, peak %ld kB)\n", idleSeconds, cpu,
              100.0 * cpu / idleSeconds, after.rssKb, before.rssKb, after.peakRssKb);
  return 0;
}
