// Recorded exchanges with the Iridium modem and the WildCat (tests/replays/,
// recorded with devsim by record_replays.cpp), replayed against the session
// code in this process: the sessions are given a port that plays the
// recording back and a clock that only counts. Every byte the code writes
// must be the recorded one; what the sessions report (the clients' INFO
// texts, the activity log's lines, the results and files) must equal the
// `.expected` file beside the transcript. OXAR_REGENERATE_REPLAYS=1
// rewrites the expected files instead (README, "Replays").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <functional>

#include "corvane/core/argos.h"
#include "corvane/core/sbd.h"
#include "corvane/core/txdata.h"
#include "corvane/locks.h"
#include "corvane/sbdsession.h"
#include "corvane/sbdstore.h"
#include "corvane/tests/replayport.h"
#include "corvane/tests/replayscenarios.h"
#include "corvane/wildcatlink.h"
#include "platform/folders.h"
#include "platform/namedmutex.h"
#include "platform/tests/support/world.h"

namespace {

using corvanereplay::ReplayClock;
using corvanereplay::ReplayPort;
using oxartest::printable;

// What a replay produced, one line each.
struct Output {
  QStringList lines;
  void add(const QString& what, const std::string& text) { lines << what + QLatin1Char(' ') + printable(text); }
};

// Every received message file, by name.
void addSavedFiles(Output& out) {
  const QDir sbd(plat::documentsFolder() + QStringLiteral("/SBD"));
  for (const QString& name : sbd.entryList(QDir::Files, QDir::Name)) {
    QFile f(sbd.filePath(name));
    if (f.open(QIODevice::ReadOnly)) out.lines << QStringLiteral("file ") + name + QLatin1Char(' ') + printable(f.readAll());
  }
}

// Records sent in messages, each message sent again after a failed session
// as the transmitter thread's step does (at most five times here).
void sendRecords(ReplayPort& port, ReplayClock& clock, Output& out, const std::vector<corvane::TxData>& records,
                 std::uint32_t savedSequence) {
  auto lock = plat::NamedMutex::create(corvane::kMutexCom);
  ASSERT_TRUE(lock);
  SbdLog log;
  const std::atomic<bool> quitting{false};
  SbdSession session(port, clock, lock.get(), log, [&](const std::string& text) { out.add("info", text); }, quitting);
  std::uint16_t sequence = static_cast<std::uint16_t>(savedSequence);
  for (const corvane::TxData& record : records) {
    const auto messages = corvane::SplitSbd(record, sequence, false);
    for (std::size_t k = 0; k < messages.size(); ++k) {
      for (int attempt = 1; attempt <= 5; ++attempt) {
        const int sent = session.SendSbd(messages[k].bytes);
        out.lines << QStringLiteral("%1: SendSbd part %2 of %3 = %4")
                         .arg(QString::fromStdString(record.label))
                         .arg(k + 1)
                         .arg(messages.size())
                         .arg(sent);
        if (sent == 1) break;
      }
    }
  }
  out.lines << QStringLiteral("sequence %1").arg(sequence);
  addSavedFiles(out);
}

void iridiumThreeParts(ReplayPort& port, ReplayClock& clock, Output& out) {
  const corvanereplay::IridiumRecord scenario;
  corvane::TxData record;
  record.label = scenario.label;
  record.data = scenario.data;
  sendRecords(port, clock, out, {record}, scenario.savedSequence);
}

void iridiumFailingStages(ReplayPort& port, ReplayClock& clock, Output& out) {
  std::vector<corvane::TxData> records;
  for (std::size_t k = 0; k < corvanereplay::iridiumFaults().size(); ++k) {
    corvane::TxData record;
    record.label = "L" + std::to_string(k);
    record.data = "payload number " + std::to_string(k);
    records.push_back(record);
  }
  sendRecords(port, clock, out, records, corvanereplay::kFaultsSavedSequence);
}

// The transmitter thread's ARGOS timers on the counting clock: the poll
// every 1200 ms, each record's transmit duration, the next record started
// when one ends and the stop when none is left. (Its watchdog is not
// played: a recording with a silence would need it.)
void wildcatSequenceWrap(ReplayPort& port, ReplayClock& clock, Output& out) {
  std::vector<corvanereplay::WildcatRecord> queue = corvanereplay::wildcatRecords();
  std::uint8_t sequence = static_cast<std::uint8_t>(corvanereplay::kWildcatSavedSequence);
  WildcatLink link(port, [&](const std::string& text) { out.add("info", text); },
                   [&](const std::string& text) { out.add("log", text); });
  link.setSoftwareManaged(true);
  long long ends = 0;
  bool timed = false;
  const auto start = [&] {
    corvane::TxData record;
    record.label = queue.front().label;
    record.position = queue.front().position;
    record.data = queue.front().data;
    corvane::ArgosMessages messages = corvane::BuildArgosMessages(record, sequence, true);
    // Each frame: '*', 0, its length 32, the message (CRC, sequence, data), its check byte.
    QStringList numbers;
    for (const std::string& frame : messages.singles) numbers << QString::number(static_cast<unsigned char>(frame.at(5)));
    out.lines << QStringLiteral("start %1: sequence %2, saved as %3")
                     .arg(record.label.c_str(), numbers.join(QStringLiteral(", ")))
                     .arg(sequence);
    link.begin(std::move(messages));
    const int latitude = corvane::positionLatitude(record.position).value_or(corvane::kDefaultLatitude);
    ends = clock.now() + corvane::transmitDuration(latitude, corvanereplay::kWildcatPeriodPercent / 100.0, false);
    timed = true;
    port.Write(std::string(corvane::kWildcatStart));
  };
  start();
  constexpr int kPollMs = 1200;
  constexpr long long kGiveUpMs = 4LL * 3600 * 1000;
  while (clock.now() < kGiveUpMs) {
    clock.wait(kPollMs);
    if (timed && clock.now() >= ends) {
      out.lines << QStringLiteral("finished %1").arg(queue.front().label);
      queue.erase(queue.begin());
      if (!queue.empty()) {
        start();
      } else {
        timed = false;
        link.stopPending();
        port.Write(std::string(corvane::kWildcatStop));
      }
    }
    const WildcatLink::Heard heard = link.poll(timed);
    if (heard.resumed) out.lines << QStringLiteral("resumed");
    if (heard.closed) {
      out.lines << QStringLiteral("closed");
      break;
    }
  }
}

struct Replay {
  const char* name;
  std::function<void(ReplayPort&, ReplayClock&, Output&)> run;
};

const Replay kReplays[] = {
    {"iridium-three-parts-mailbox", iridiumThreeParts},
    {"iridium-failing-stages", iridiumFailingStages},
    {"wildcat-sequence-wrap", wildcatSequenceWrap},
};

class Replays : public ::testing::TestWithParam<Replay> {};

TEST_P(Replays, WriteTheRecordedBytesAndReportAsExpected) {
  oxartest::World world(1.0, QStringLiteral("corvane-replay"));
  world.enter();
  // Received messages are saved in the world, as the process tests keep them.
  qputenv("XDG_DOCUMENTS_DIR", world.path(QStringLiteral("docs")).toLocal8Bit());
  const QString base = QStringLiteral(CORVANE_REPLAYS "/") + QString::fromLatin1(GetParam().name);
  oxartest::ScriptedExchange exchange(base + QStringLiteral(".transcript"));
  ASSERT_TRUE(exchange.loaded()) << base.toStdString();
  ReplayPort port(exchange);
  ReplayClock clock;
  Output out;
  GetParam().run(port, clock, out);
  ASSERT_FALSE(exchange.diverged()) << exchange.divergence().toStdString();
  EXPECT_TRUE(exchange.finished()) << exchange.remaining().toStdString();
  out.lines << QStringLiteral("unread at the end ") + printable(exchange.unreadTail());
  QString why;
  EXPECT_TRUE(oxartest::expectedLines(base + QStringLiteral(".expected"), out.lines, &why)) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corvane, Replays, ::testing::ValuesIn(kReplays),
                         [](const ::testing::TestParamInfo<Replay>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
