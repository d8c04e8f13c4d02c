// sondrel_bench: how long a client waits for sondrel's answer to a request,
// and how late the data lines of a drop reach a client.
//
//   sondrel_bench [--requests N] [--depth METRES] [--rate HZ]
//
// Starts the recorder simulator (with a transcript) and sondrel headless in
// a scratch world at real time. Then:
//  1. "RQST" "Configuration query" (answered by the recorder interface
//     library without a word to the recorder): the time from the send to the
//     whole answer. N requests at random moments (0 to 400 ms after the
//     previous answer), then N / 4 sent as soon as the previous answer is in.
//  2. A drop (T5 to the depth, the recorder sending `rate` lines a second):
//     for every DATA line, the time the client had it less the time the
//     simulator wrote the recorder's line (its transcript), both UTC.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "sondrel/tests/kit.h"

namespace {

using sondreltest::Client;
using sondreltest::Frame;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// Transcript lines of the recorder's data lines (a number and CR LF): UTC
// milliseconds of the day when each was written.
std::vector<long long> DataLinesWritten(const QString& path) {
  std::vector<long long> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression re(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) tx [0-9.]+\\\\r\\\\n$"));
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const auto m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch()) continue;
    out.push_back(((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) *
                      1000 +
                  m.captured(4).toLongLong());
  }
  return out;
}

bool Expect(Client& c, const std::string& head, const std::string& body, const std::string& answer) {
  c.Send(head, body);
  const std::string got = c.ReadFrame(60000);
  if (got == Frame(head == "RQST" ? "INFO" : "CONT", answer)) return true;
  std::fprintf(stderr, "sondrel_bench: %s answered \"%s\"\n", body.c_str(), got.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int requests = 200;
  double depth = 200;
  int rate = 10;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--requests")) requests = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--depth")) depth = args[i + 1].toDouble();
    else if (args[i] == QLatin1String("--rate")) rate = args[i + 1].toInt();
  }
  if (requests < 1 || depth <= 0 || depth > 4000 || rate < 1 || args.size() % 2 == 0) {
    std::fprintf(stderr, "usage: sondrel_bench [--requests N] [--depth METRES] [--rate HZ]\n");
    return 2;
  }

  sondreltest::World world(1.0);
  const QString transcript = world.path(QStringLiteral("transcript"));
  sondreltest::Recorder recorder(world, {"--model", "pelio", "--rate", QString::number(rate), "--transcript", transcript,
                                         "--insert-delay", "100"});
  sondreltest::Server server(world);
  server.start();
  if (!recorder.ready() || !server.waitServing()) {
    std::fprintf(stderr, "sondrel_bench: the simulator or sondrel did not start\n");
    return 1;
  }
  Client c(server.port());

  // 1. Request to answer.
  std::mt19937 random(12345);
  for (const bool atRandom : {true, false}) {
    std::vector<double> latency;
    const int n = atRandom ? requests : std::max(1, requests / 4);
    for (int i = 0; i < n; ++i) {
      if (atRandom) sondreltest::PumpUntil([] { return false; }, static_cast<int>(random() % 400));
      const auto start = std::chrono::steady_clock::now();
      if (!Expect(c, "RQST", "Configuration query", "The system has not been configured")) return 1;
      latency.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("RQST to its answer, %d requests %s: median %.1f ms, p99 %.1f ms, min %.1f ms, max %.1f ms\n", n,
                atRandom ? "at random moments" : "back to back", Percentile(latency, 0.5), Percentile(latency, 0.99),
                Percentile(latency, 0.0), Percentile(latency, 1.0));
    std::fflush(stdout);
  }

  // 2. A drop.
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
  std::vector<long long> received;
  for (;;) {
    const std::string f = c.ReadFrame(recorder.hasEvent(QStringLiteral("drop-end")) ? 2000 : 15000);
    if (f.empty()) break;
    if (f.compare(0, 4, "DATA") == 0) received.push_back(sondreltest::utcMsOfDay());
  }
  // This recorder's serial number leaves its first data line out: DATA
  // line k is the recorder's line k + 1.
  const std::vector<long long> written = DataLinesWritten(transcript);
  std::vector<double> lag;
  for (std::size_t k = 0; k < received.size() && k + 1 < written.size(); ++k)
    lag.push_back(static_cast<double>(received[k] - written[k + 1]));
  const long long lost = static_cast<long long>(written.size()) - 1 - static_cast<long long>(received.size());
  std::printf("DATA lag over %zu lines of a %d Hz drop to %.0f m: median %.0f ms, p99 %.0f ms, max %.0f ms, "
              "lines lost %lld\n",
              lag.size(), rate, depth, Percentile(lag, 0.5), Percentile(lag, 0.99), Percentile(lag, 1.0), lost);
  return 0;
}
