#include "dropfixture.h"

#include <QDateTime>

namespace ostrel_test {

void DropTest::SetUp() {
  ASSERT_TRUE(host_.loaded()) << plat::lastLibraryError();
  ASSERT_EQ(host_.init(), 1);
}

void DropTest::startSim(const QStringList& options) {
  sim_ = std::make_unique<oxartest::SimProcess>(
      testWorld(), QStringLiteral("recorder"),
      QStringList{"--transcript", transcript(), "--drop-log", dir_.filePath("droplog")} + options);
  ASSERT_TRUE(sim_->ready());
}

std::vector<Answer> DropTest::cont(int id, const std::string& text) {
  host_.cont(id, text);
  return host_.answers();
}

std::vector<Answer> DropTest::rqst(int id, const std::string& text) {
  host_.rqst(id, text);
  return host_.answers();
}

void DropTest::configurePelio(double zmax) {
  ASSERT_EQ(cont(1, "Hardware query"), (std::vector<Answer>{{1, "CONT", "PELIO hardware present"}}));
  ASSERT_EQ(cont(1, kConfigureT5 + std::to_string(zmax)), (std::vector<Answer>{{1, "CONT", "PELIO T5 is set up"}}));
}

void DropTest::launchPelio() {
  ASSERT_EQ(cont(1, "Carry out preload checks"), (std::vector<Answer>{{1, "CONT", "Pass preload checks"}}));
  ASSERT_TRUE(sim_->waitEvent("canister inserted", plat::scaledMs(5000)));
  ASSERT_EQ(cont(1, "Test for probe insertion"), (std::vector<Answer>{{1, "CONT", "Probe insertion detected"}}));
  ASSERT_EQ(cont(1, "Carry out prelaunch checks"), (std::vector<Answer>{{1, "CONT", "Pass prelaunch checks"}}));
  ASSERT_EQ(cont(1, "Commence launch"), (std::vector<Answer>{{1, "CONT", "Pass commence launch"}}));
}

long long DropTest::utcMsOfDay() { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); }

std::vector<TimedAnswer> DropTest::collectDrop(int dataWanted, const QString& endEvent, int ms, int quietMs) {
  std::vector<TimedAnswer> out;
  int data = 0;
  const auto readAll = [&] {
    Answer a;
    while (host_.readFull(&a) >= 0) {
      if (a.head == "DATA") ++data;
      out.push_back({a, utcMsOfDay()});
    }
  };
  Host::pumpUntil(
      [&] {
        readAll();
        return data >= dataWanted && sim_->hasEvent(endEvent);
      },
      ms);
  Host::pumpUntil(
      [&] {
        readAll();
        return false;
      },
      quietMs);
  return out;
}

std::vector<LoggedSample> DropTest::dropLog() const {
  std::vector<LoggedSample> out;
  for (const auto& drop : oxartest::readDropLog(dir_.filePath("droplog")))
    out.insert(out.end(), drop.begin(), drop.end());
  return out;
}

std::vector<Answer> withHead(const std::vector<TimedAnswer>& answers, const std::string& head) {
  std::vector<Answer> out;
  for (const auto& t : answers)
    if (t.answer.head == head) out.push_back(t.answer);
  return out;
}

std::vector<Answer> withHead(const std::vector<Answer>& answers, const std::string& head) {
  std::vector<Answer> out;
  for (const auto& a : answers)
    if (a.head == head) out.push_back(a);
  return out;
}

}  // namespace ostrel_test
