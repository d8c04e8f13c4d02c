// Recorded drops (tests/replays/, recorded with devsim by
// record_replays.cpp) replayed against ostrel loaded by name in this
// process, as the servers load it: the entry library it finds is the
// scripted stand-in (replayentry.cpp), which plays the recording back. Every
// byte ostrel writes must be the recorded one; every answer (CONT, INFO,
// the DATA lines of the drop) must equal the `.expected` file beside the
// transcript. OXAR_REGENERATE_REPLAYS=1 rewrites the expected files
// instead (README, "Replays").
//
// The replay plays the recording in its order, not at its pace: the next
// recorded answer is there as soon as what preceded it was written, so the
// polls find it at their first read and nothing depends on the time scale.
#include <gtest/gtest.h>

#include <QStringList>

#include "host.h"
#include "platform/tests/support/replay.h"
#include "replayscenarios.h"

// This program's world: recorded drops played back in their order, not at their pace.
const double ostrel_test::kTestTimeScale = 0.05;

extern "C" {
struct ReplayEntryHooks {
  int (*read)(char* buffer, int max);
  bool (*write)(const char* bytes, int count);
};
using ReplayEntryBindFn = void (*)(const ReplayEntryHooks*);
}

namespace ostrel_test {
namespace {

// The exchange being replayed (the hooks are plain functions).
oxartest::ScriptedExchange* current = nullptr;

int replayRead(char* buffer, int max) {
  return current ? static_cast<int>(current->read(buffer, static_cast<std::size_t>(max))) : 0;
}
bool replayWrite(const char* bytes, int count) {
  return current && current->write(bytes, static_cast<std::size_t>(count));
}

QString answerLine(const Answer& a) {
  return QStringLiteral("< %1 %2 %3").arg(a.id).arg(QString::fromStdString(a.head), oxartest::printable(a.text));
}

class Replays : public ::testing::TestWithParam<ostrel_replay::Drop> {
 protected:
  static void SetUpTestSuite() {
    // Loaded before ostrel looks for "Grellin.dll", so that is what it finds.
    entry_ = plat::loadLibrary(OSTREL_REPLAY_ENTRY);
    ASSERT_TRUE(entry_) << plat::lastLibraryError();
    bind_ = reinterpret_cast<ReplayEntryBindFn>(plat::getProcAddress(entry_, "ReplayEntryBind"));
    ASSERT_TRUE(bind_);
    host_ = new Host;
    ASSERT_TRUE(host_->loaded()) << plat::lastLibraryError();
    ASSERT_EQ(host_->init(), 1);
  }

  static plat::LibHandle entry_;
  static ReplayEntryBindFn bind_;
  static Host* host_;  // ostrel stays loaded for the process
};
plat::LibHandle Replays::entry_ = nullptr;
ReplayEntryBindFn Replays::bind_ = nullptr;
Host* Replays::host_ = nullptr;

TEST_P(Replays, WriteTheRecordedBytesAndAnswerAsExpected) {
  const ostrel_replay::Drop& drop = GetParam();
  const QString base = QStringLiteral(OSTREL_REPLAYS "/") + QString::fromLatin1(drop.name);
  oxartest::ScriptedExchange exchange(base + QStringLiteral(".transcript"));
  ASSERT_TRUE(exchange.loaded()) << base.toStdString();
  current = &exchange;
  const ReplayEntryHooks hooks{replayRead, replayWrite};
  bind_(&hooks);

  QStringList out;
  std::string dataText;
  const auto take = [&](const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
      out << answerLine(a);
      if (a.head == "DATA") dataText += a.text;
    }
  };
  for (const ostrel_replay::Step& step : drop.steps) {
    out << QStringLiteral("> CONT ") + oxartest::printable(step.text);
    host_->cont(1, step.text);
    take(host_->answers());
  }
  // The drop: its DATA lines as they are queued, until the hardware
  // details are answered, which they are only once the drop has ended.
  std::vector<Answer> details;
  const bool ended = Host::pumpUntil(
      [&] {
        take(host_->answers());
        host_->rqst(1, ostrel_replay::kAfterDrop[0]);
        for (const Answer& a : host_->answers()) {
          if (a.head == "DATA")
            take({a});
          else if (a.text != "No hardware details during drop")
            details.push_back(a);
        }
        return !details.empty();
      },
      600000);
  ASSERT_TRUE(ended) << exchange.remaining().toStdString();
  out << QStringLiteral("> RQST ") + ostrel_replay::kAfterDrop[0];
  take(details);
  host_->rqst(1, ostrel_replay::kAfterDrop[1]);
  std::string chunks;
  for (const Answer& a : host_->answers()) chunks += a.text;
  out << QStringLiteral("> RQST ") + ostrel_replay::kAfterDrop[1];
  out << (chunks == dataText ? QStringLiteral("< the drop's DATA lines, joined")
                             : QStringLiteral("< differs from the DATA lines: ") + oxartest::printable(chunks));

  bind_(nullptr);
  current = nullptr;
  ASSERT_FALSE(exchange.diverged()) << exchange.divergence().toStdString();
  EXPECT_TRUE(exchange.finished()) << exchange.remaining().toStdString();
  out << QStringLiteral("unread at the end ") + oxartest::printable(exchange.unreadTail());
  QString why;
  EXPECT_TRUE(oxartest::expectedLines(base + QStringLiteral(".expected"), out, &why)) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ostrel, Replays, ::testing::ValuesIn(ostrel_replay::drops()),
                         [](const ::testing::TestParamInfo<ostrel_replay::Drop>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace ostrel_test
