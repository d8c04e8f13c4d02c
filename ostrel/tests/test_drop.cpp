// Drops and refused steps against the recorder simulator, at a time scale
// of 0.2 (every delay, poll interval and the simulator's own timing).
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "dataline.h"
#include "dropfixture.h"
#include "platform/namedmutex.h"

// This program's world: drops against the simulator at a fifth of real time.
const double ostrel_test::kTestTimeScale = 0.2;

namespace ostrel_test {
namespace {

using Answers = std::vector<Answer>;
const Answer kError{1, "INFO", "Error"};

Answer c1(const char* text) { return {1, "CONT", text}; }

TEST_F(DropTest, RefusedStepsAndTheirErrorFollowUps) {
  startSim({"--model", "pelio", "--insert-delay", "-1"});
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("No hardware available")}));
  EXPECT_EQ(cont(1, "Configure\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 100"), (Answers{c1("No hardware available")}));
  configurePelio(100);
  // Launch before any prelaunch: refused without a word to the recorder.
  const QByteArray before = receivedByRecorder();
  EXPECT_EQ(cont(1, "Commence launch"), (Answers{c1("Fail commence launch"), kError}));
  EXPECT_EQ(receivedByRecorder(), before);
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion not yet detected"), kError}));
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Pass preload checks")}));
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Fail preload checks"), kError}));
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion not yet detected")}));
  // Prelaunch fails without a canister: launch stays refused.
  EXPECT_EQ(cont(1, "Carry out prelaunch checks"), (Answers{c1("Fail prelaunch checks"), kError}));
  EXPECT_EQ(cont(1, "Commence launch"), (Answers{c1("Fail commence launch"), kError}));
  // Configure: no parameters, refused parameters, the recorder refusing.
  EXPECT_EQ(cont(1, "Configure"), (Answers{c1("Fail to configure 1")}));
  EXPECT_EQ(cont(1, "Configure\r\nT5 0 204 5 1 9 1224 0 0 0 100"), (Answers{c1("Fail to configure 2")}));
  EXPECT_EQ(cont(1, "Configure\r\nT5 0 204 5 1 9"), (Answers{c1("Fail to configure 2")}));
  sim_->control("reply P1 P1 FAIL\\r\\n?");
  EXPECT_EQ(cont(1, "Configure\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 100"), (Answers{c1("Fail to configure 3"), kError}));
  EXPECT_EQ(cont(1, "Carry out prelaunch checks"), (Answers{c1("No hardware available")}));
  EXPECT_EQ(rqst(1, "Configuration query"), (Answers{{1, "INFO", "The system has not been configured"}}));
  // The numbers of an accepted configure stay, even unconfirmed.
  EXPECT_EQ(rqst(1, "Request coefficients"),
            (Answers{{1, "INFO", "offset =   0.0,    scale =  1.00000,    max depth = 100.0,    no of samples = 152"}}));
}

TEST_F(DropTest, UnknownProbeNameSendsTheGivenCode) {
  startSim({"--model", "pelio"});
  configurePelio(100);
  EXPECT_EQ(cont(1, "Configure\r\nMYPROBE 7 0 0 0 9 0 0 0.00225 6.691 100"),
            (Answers{c1("Fail to configure probe MYPROBE, recorder set to probe code 7")}));
  QString line;
  EXPECT_TRUE(sim_->waitEvent("configured samples=152 fifth=9 probe=7", plat::scaledMs(2000), &line))
      << line.toStdString();
  EXPECT_EQ(rqst(1, "Configuration query"), (Answers{{1, "INFO", "The system has not been configured"}}));
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Pass preload checks")}));  // configured all the same
}

TEST_F(DropTest, CanisterAndInsertionOnFirmware35) {
  startSim({"--model", "pelio", "--firmware", "3.5", "--insert-delay", "-1", "--canister", "on"});
  configurePelio(100);
  // The launcher claims empty, but the probe sense finds a canister.
  sim_->control("reply P2 P2 OK\\r\\n?");
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Pass canister detected")}));
  // Preload again with the probe sense silent: a pass, the canister still noted.
  sim_->control("reply P3 silent");
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Pass preload checks")}));
  sim_->control("reply P3 default");
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion not yet detected")}));
  sim_->control("canister off");
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion not yet detected")}));
  sim_->control("canister on");
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion detected")}));
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion detected")}));
  sim_->control("reply P3 silent");
  EXPECT_EQ(cont(1, "Test for probe insertion"), (Answers{c1("Probe insertion not yet detected"), kError}));
}

TEST_F(DropTest, Firmware36NeverAsksForTheCanister) {
  startSim({"--model", "pelio", "--firmware", "3.6", "--insert-delay", "-1", "--canister", "on"});
  configurePelio(100);
  sim_->control("reply P2 P2 OK\\r\\n?");
  EXPECT_EQ(cont(1, "Carry out preload checks"), (Answers{c1("Pass preload checks")}));
  EXPECT_FALSE(receivedByRecorder().contains("P3\r"));
}

TEST_F(DropTest, PrelaunchScaleAboveAndBelow100) {
  startSim({"--model", "pelio", "--prelaunch", "pass"});
  configurePelio(100);
  const struct {
    const char *scale, *offset, *report;
  } cases[] = {
      {"12345.0", "-0.5", "offset =  -0.5,    scale =  1.23450"},
      {"0.8", "0.25", "offset =   0.2,    scale =  0.80000"},
      {"100", "3", "offset =   3.0,    scale = 100.00000"},
  };
  for (const auto& c : cases) {
    sim_->control(QString("scale ") + c.scale);
    sim_->control(QString("offset ") + c.offset);
    EXPECT_EQ(cont(1, "Carry out prelaunch checks"), (Answers{c1("Pass prelaunch checks")}));
    const auto report = rqst(1, "Request coefficients");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].text.rfind(c.report, 0), 0u) << report[0].text;
    EXPECT_NE(report[0].text.find("\r\nsample interval =   100.00\r\n"), std::string::npos);
  }
}

TEST_F(DropTest, HardwareDetailsForOldAndNewFirmware) {
  startSim({"--model", "pelio", "--firmware", "1.99"});
  configurePelio(100);
  EXPECT_EQ(rqst(4, "Serial Number"),
            (Answers{{4, "INFO", "Hardware = ?.?, s/n = ?, Firmware = 1.99\r\nCal1 = ?, Cal2 = ?, Cal Date = ?"}}));
  sim_->control("firmware 2.01");
  sim_->control("serial 237");
  sim_->control("cal-date 150307");
  EXPECT_EQ(rqst(4, "Serial"), (Answers{{4, "INFO",
                                         "Hardware = pelio.pr-10, s/n = 237, Firmware = 2.01\r\nCal1 = 5000.2, "
                                         "Cal2 = 15000.7, Cal Date = calibrated 15/03/2007"}}));
  sim_->control("reply hv Unrecognised command\\r\\n?");
  EXPECT_EQ(rqst(4, "Serial Number"), (Answers{{4, "INFO", "Serial number not available"}}));
}

// A step's suite time against its poll limit. Every poll also costs the
// machine's own scheduling delay, in real time, which the suite clock
// magnifies by 1/scale: a limit of N polls gets 4 N real milliseconds more
// than its suite time (a loaded machine's overshoot of a short sleep),
// beside the fixed 400 ms for the drains and reads.
bool withinPollLimit(std::uint64_t elapsed, int polls, int suiteMs) {
  const double slack = 400 + 4 * polls / plat::timeScale();
  return static_cast<double>(elapsed) <= suiteMs + slack;
}

TEST_F(DropTest, SilentRecorderEveryStepEndsWithinItsPollLimit) {
  startSim({"--model", "pelio", "--insert-delay", "-1", "--prelaunch", "pass"});
  configurePelio(100);
  sim_->control("silent on");
  // Limits: the polls and their length in suite milliseconds.
  struct Step {
    const char* text;
    Answers answers;
    int polls, pollMs;
  };
  const auto check = [&](const Step& s) {
    const auto start = plat::tickMs();
    EXPECT_EQ(cont(1, s.text), s.answers);
    EXPECT_TRUE(withinPollLimit(plat::tickMs() - start, s.polls, s.polls * s.pollMs))
        << s.text << ": " << plat::tickMs() - start << " ms";
  };
  check({"Configure\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 100", {c1("Fail to configure 3"), kError}, 20, 100});
  // The remaining steps need a configured recorder: configure it, then silence it.
  sim_->control("silent off");
  ASSERT_EQ(cont(1, std::string(kConfigureT5) + "100"), (Answers{c1("PELIO T5 is set up")}));
  sim_->control("silent on");
  // A silent launcher is no empty launcher: the P2 polls, then the failure.
  check({"Carry out preload checks", {c1("Fail preload checks"), kError}, 10, 100});
  check({"Test for probe insertion", {c1("Probe insertion not yet detected"), kError}, 10, 100});
  check({"Carry out prelaunch checks", {c1("Fail prelaunch checks"), kError}, 20, 400});
  // No reply to "V": nothing is known about the hardware.
  EXPECT_EQ(rqst(1, "Serial Number"), (Answers{{1, "INFO", "Serial number not available"}}));
  sim_->control("silent off");
  ASSERT_EQ(cont(1, "Carry out prelaunch checks"), (Answers{c1("Pass prelaunch checks")}));
  sim_->control("silent on");
  check({"Commence launch", {c1("Fail commence launch"), kError}, 40, 50});
  // Abort: "Z", 50 ms, the drain, ten polls for the reply.
  const auto start = plat::tickMs();
  EXPECT_EQ(cont(1, "Abort"), (Answers{{0, "CONT", "System reset"}}));
  EXPECT_TRUE(withinPollLimit(plat::tickMs() - start, 10, 10 * 10));
  // Not found at all: two detections of 20 write tries of 200 ms each, and
  // the searches (1500 ms each).
  check({"Hardware query", {c1("No hardware detected")}, 40, 200 + 1500 / 20});
}

// Nothing reaches the recorder while somebody else holds the device mutex:
// every call of the host's thread gives up after its short wait, and the
// step ends as if no recorder were there. Once the mutex is free the same
// step finds the recorder.
TEST_F(DropTest, TheDeviceMutexGuardsEveryCallIntoTheEntryLibrary) {
  std::atomic<bool> take{false}, held{false}, release{false};
  // The holder thread starts before the simulator process does: the thread
  // sanitizer cannot follow a thread started after Qt's vfork-like spawn.
  std::thread holder([&] {
    while (!take) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto mutex = plat::NamedMutex::create("Access to usb");
    if (!mutex || !plat::owns(mutex->wait(plat::NamedMutex::kInfinite))) return;
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mutex->release();
  });
  startSim({"--model", "pelio"});
  take = true;
  for (int i = 0; i < 2000 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!held) {
    release = true;
    holder.join();
    FAIL() << "the holder did not get the mutex";
  }
  const QByteArray before = receivedByRecorder();
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("No hardware detected")}));
  EXPECT_EQ(receivedByRecorder(), before) << "nothing written without the mutex";
  release = true;
  holder.join();
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("PELIO hardware present")}));
}

TEST_F(DropTest, UnplugMidDropEndsTheDrop) {
  startSim({"--model", "pelio", "--insert-delay", "100", "--unplug-after", "20"});
  configurePelio(100);
  launchPelio();
  ASSERT_TRUE(sim_->waitEvent("drop-unplug lines=20", plat::scaledMs(20000)));
  const auto got = collectDrop(0, "drop-unplug", 100, 2000);
  const auto data = withHead(got, "DATA");
  // Serial 150 leaves the first of the 20 lines out; what the recorder wrote
  // just before the plug was pulled may die with the pseudo-terminal.
  EXPECT_GE(data.size(), 15u);
  EXPECT_LE(data.size(), 19u);
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(parseDataLine(data[i].text).n, static_cast<int>(i + 1));
  // The drop is over: the hardware may be asked again. Nothing answers.
  EXPECT_EQ(rqst(1, "Serial Number"), (Answers{{1, "INFO", "Serial number not available"}}));
}

TEST_F(DropTest, AbortStopsTheDropAndCloseClosesThePort) {
  startSim({"--model", "pelio", "--insert-delay", "100"});
  configurePelio(100);
  launchPelio();
  const auto got = collectDrop(10, "never", 3000, 0);
  const auto before = withHead(got, "DATA");
  ASSERT_GE(before.size(), 10u);
  EXPECT_EQ(rqst(7, "Serial Number"), (Answers{{0, "INFO", "No hardware details during drop"}}));
  // The lines that came before the abort are converted first, numbered on.
  const auto aborted = cont(5, "Abort");
  ASSERT_FALSE(aborted.empty());
  EXPECT_EQ(aborted.back(), (Answer{0, "CONT", "System reset"}));
  const auto rest = withHead(aborted, "DATA");
  EXPECT_EQ(rest.size(), aborted.size() - 1);
  for (std::size_t i = 0; i < rest.size(); ++i)
    EXPECT_EQ(parseDataLine(rest[i].text).n, static_cast<int>(before.size() + i + 1));
  EXPECT_TRUE(sim_->waitEvent("drop-aborted", plat::scaledMs(2000)));
  Host::pump(1500);
  EXPECT_TRUE(host_.answers().empty()) << "no DATA after the abort";
  EXPECT_EQ(cont(1, "Commence launch"), (Answers{c1("Fail commence launch"), kError}));  // back to Idle
  // Close: the port was reopened by the last exchange, so there is one to close.
  EXPECT_EQ(rqst(1, "Request coefficients").size(), 1u);
  EXPECT_FALSE(cont(1, "Carry out prelaunch checks").empty());
  host_.rqst(1, "x");
  EXPECT_EQ(host_.close(), 1);
  EXPECT_TRUE(host_.answers().empty());
  EXPECT_EQ(host_.close(), 0);
}

TEST_F(DropTest, RequestDataAfter25000CharactersInProcessTime) {
  startSim({"--model", "pelio", "--insert-delay", "100", "--rate", "50"});
  EXPECT_EQ(cont(3, "Set Internal config, timestamp = process").size(), 2u);
  configurePelio(355);  // about 540 lines of 49 or 50 characters
  launchPelio();
  const int lines = dataLinesTo(355);
  const auto got = collectDrop(lines, "drop-end", 60000);
  const auto data = withHead(got, "DATA");
  ASSERT_EQ(static_cast<int>(data.size()), lines);
  std::string joined;
  static const QRegularExpression utc("^\\d{1,2}:\\d\\d:\\d\\d\\.\\d\\d\\d$");
  for (const auto& d : data) {
    const DataLine line = parseDataLine(d.text);
    EXPECT_TRUE(utc.match(QString::fromStdString(line.time)).hasMatch()) << d.text;
    joined += d.text;
  }
  ASSERT_GT(joined.size(), 25000u);
  const auto chunks = rqst(6, "Request data");
  ASSERT_EQ(chunks.size(), 3u);
  std::string again;
  for (const auto& c : chunks) {
    EXPECT_EQ(c.id, 6);
    EXPECT_EQ(c.head, "INFO");
    EXPECT_LE(c.text.size(), 9992u);
    EXPECT_EQ(c.text.substr(c.text.size() - 2), "\r\n");
    again += c.text;
  }
  EXPECT_EQ(again, joined);
}

TEST_F(DropTest, XdirectOnlyForABanduOnUsb) {
  startSim({"--model", "pelio"});
  EXPECT_EQ(cont(1, "Xdirect"), (Answers{c1("Fail Xdirect - no Bandu usb")}));
  EXPECT_FALSE(receivedByRecorder().contains("Xdirect"));
  // A failed search for a Bandu leaves the configured Pelio as it was.
  configurePelio(100);
  EXPECT_EQ(cont(1, "Xdirect"), (Answers{c1("Fail Xdirect - no Bandu usb")}));
  EXPECT_EQ(rqst(1, "Configuration query"), (Answers{{1, "INFO", "PELIO T5 is set up"}}));
  EXPECT_EQ(cont(1, std::string(kConfigureT5) + "100"), (Answers{c1("PELIO T5 is set up")}));
  sim_.reset();
  startSim({"--model", "bandu"});
  EXPECT_EQ(cont(1, "Hardware query - B"), (Answers{c1("BANDUUSB hardware present")}));
  EXPECT_EQ(cont(1, "Xdirect"), (Answers{c1("Pass Xdirect")}));
  EXPECT_TRUE(sim_->waitEvent("direct-mode on", plat::scaledMs(2000)));
  cont(1, "Directshow");
  Host::pump(300);
  EXPECT_TRUE(receivedByRecorder().endsWith("show"));
  // A Bandu whose console already has power answers the switch with its
  // boot text: the switch counts as failed.
  sim_.reset();
  startSim({"--model", "bandu", "--power", "on"});
  EXPECT_EQ(cont(1, "Hardware query - B"), (Answers{c1("BANDUUSB hardware present")}));
  EXPECT_EQ(cont(1, "Xdirect"), (Answers{c1("Fail Xdirect - other fault")}));
}

TEST_F(DropTest, BanduOnTheNetworkThroughGrellan) {
  const int port = 20000 + getpid() % 20000;
  setenv("OXAR_GRELLAN_PORT", std::to_string(port).c_str(), 1);
  startSim({"--model", "bandu", "--network", "--tcp-port", QString::number(port), "--insert-delay", "100"});
  EXPECT_EQ(cont(1, "Hardware query - N"), (Answers{c1("No hardware detected")}));  // no address yet
  EXPECT_EQ(cont(1, "Hardware query - N 127.0.0.1"), (Answers{c1("BANDUNETWORK hardware present - 127.0.0.1")}));
  EXPECT_EQ(cont(1, "Hardware query - N"), (Answers{c1("BANDUNETWORK hardware present - 127.0.0.1")}));
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("No hardware detected")}));  // no Pelio on USB
  ASSERT_EQ(cont(1, "Hardware query - N 127.0.0.1"), (Answers{c1("BANDUNETWORK hardware present - 127.0.0.1")}));
  ASSERT_EQ(cont(1, "Configure BANDUNETWORK XBT\r\nXSV02 0 204 5 1 9 1224 0 0.00225 6.691 20"),
            (Answers{c1("BANDUNETWORK XSV02 is set up")}));
  launchPelio();
  // Serial 250 (numbering leaves the first line out); the drop ends with "END".
  const auto got = collectDrop(30, "drop-end", 30000);
  const auto data = withHead(got, "DATA");
  ASSERT_EQ(data.size(), 30u);
  for (const auto& d : data) {
    const DataLine line = parseDataLine(d.text);
    EXPECT_GE(line.raw, 204.0);
    EXPECT_LE(line.raw, 241.0);
    EXPECT_NEAR(std::fmod(line.value * 25.0, 1.0), 0.0, 1e-6) << d.text;  // whole 0.04 steps
  }
  EXPECT_EQ(rqst(1, "Serial Number").size(), 1u);
}


// Every step and request sent while a drop runs: the steps are refused
// without a byte to the recorder, the requests answered from the library's
// state, and every line of the drop arrives, numbered and placed as the
// simulator's drop log says.
TEST_F(DropTest, DuringADropStepsAreRefusedRequestsAnsweredAndNoLineIsLost) {
  startSim({"--model", "pelio", "--insert-delay", "100"});
  configurePelio(150);
  launchPelio();
  std::vector<TimedAnswer> got = collectDrop(5, "drop-start", 20000, 0);
  const QByteArray sentBefore = receivedByRecorder();
  const struct {
    std::string text;
    const char* answer;
  } steps[] = {
      {"Hardware query", "No hardware query during drop"},
      {"Hardware query - B", "No hardware query during drop"},
      {"Hardware query - N 127.0.0.1", "No hardware query during drop"},
      {std::string(kConfigureT5) + "100", "No configure during drop"},
      {"Carry out preload checks", "No preload checks during drop"},
      {"Test for probe insertion", "No probe insertion test during drop"},
      {"Carry out prelaunch checks", "No prelaunch checks during drop"},
      {"Commence launch", "No launch during drop"},
      {"Xdirect", "No Xdirect during drop"},
      {"DirectZ", "No direct text during drop"},
  };
  const auto keep = [&](const Answers& answers) {
    for (const Answer& a : answers)
      if (a.head == "DATA") got.push_back({a, 0});
    return withHead(answers, "CONT").size() + withHead(answers, "INFO").size();
  };
  for (const auto& s : steps) {
    host_.cont(2, s.text);
    Answers answers = host_.answers();
    const Answer expected{2, "CONT", s.answer};
    EXPECT_EQ(std::count(answers.begin(), answers.end(), expected), 1) << s.text;
    EXPECT_EQ(keep(answers), 1u) << s.text;
    Host::pump(60);  // the drop timer ticks between the steps
    for (const Answer& a : host_.answers()) got.push_back({a, 0});
  }
  // The time-stamp setting is taken; the running drop keeps its time stamps.
  EXPECT_EQ(cont(2, "Set Internal config, timestamp = process"),
            (Answers{{2, "CONT", "Internal config setup, timestamp = process"},
                     {-1, "CONT", "Internal config setup, timestamp = process"}}));
  EXPECT_EQ(rqst(2, "Configuration query"), (Answers{{2, "INFO", "PELIO T5 is set up"}}));
  EXPECT_EQ(rqst(2, "Request coefficients").size(), 1u);
  EXPECT_EQ(rqst(2, "Serial Number"), (Answers{{0, "INFO", "No hardware details during drop"}}));
  std::string sofar;
  for (const Answer& a : withHead(got, "DATA")) sofar += a.text;
  std::string chunks;
  for (const Answer& a : rqst(2, "Request data")) chunks += a.text;
  EXPECT_EQ(chunks, sofar);
  EXPECT_EQ(receivedByRecorder(), sentBefore) << "not a byte to the recorder during the drop";

  const auto rest = collectDrop(dataLinesTo(150), "drop-end", 30000);
  got.insert(got.end(), rest.begin(), rest.end());
  const auto data = withHead(got, "DATA");
  // Serial 150: the drop log's sample 0 (the first line) is left out.
  std::vector<LoggedSample> log;
  for (const LoggedSample& l : dropLog())
    if (l.sample >= 1) log.push_back(l);
  ASSERT_EQ(data.size(), log.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const DataLine d = parseDataLine(data[i].text);
    ASSERT_TRUE(d.ok) << data[i].text;
    EXPECT_EQ(d.n, log[i].sample) << data[i].text;
    EXPECT_NEAR(d.depth, log[i].depth, 0.006) << data[i].text;
    EXPECT_NEAR(d.raw, log[i].raw, 0.06) << data[i].text;
    EXPECT_EQ(d.time, sampleTime(d.n)) << data[i].text;
  }
  EXPECT_EQ(withHead(rest, "INFO"), Answers{}) << "no end report for a drop that ended by its end line";
}

// A host killed in the middle of a drop leaves the recorder dropping, and
// its lines pile up in the port; a host that was killed before the drop
// ended by itself leaves only the piled-up lines. Either way the next
// process's first hardware query finds the recorder, and a whole drop follows.
TEST_F(DropTest, ARecorderLeftByAKilledHostIsFoundAtOnce) {
  const struct {
    const char* depth;
    bool dropEndsFirst;
  } cases[] = {{"2000", false}, {"30", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    startSim({"--model", "pelio", "--insert-delay", "100"});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kLaunchingHostVariable, c.depth);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForReadyRead(30000)) << "exit code " << child.exitCode() << ": "
                                                << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readAll().trimmed(), "launched");
    ASSERT_TRUE(sim_->waitEvent("drop-start", plat::scaledMs(10000)));
    if (c.dropEndsFirst) {
      ASSERT_TRUE(sim_->waitEvent("drop-end", plat::scaledMs(20000)));
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished(5000));
    if (!c.dropEndsFirst) {
      EXPECT_FALSE(sim_->hasEvent("drop-end"));
    }

    const auto start = plat::tickMs();
    EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("PELIO hardware present")}));
    EXPECT_LE(plat::tickMs() - start, 3000u);
    if (!c.dropEndsFirst) {
      EXPECT_TRUE(sim_->waitEvent("drop-aborted", plat::scaledMs(2000)));
    }
    ASSERT_EQ(cont(1, std::string(kConfigureT5) + "30"), (Answers{c1("PELIO T5 is set up")}));
    launchPelio();
    const int lines = dataLinesTo(30);
    const auto data = withHead(collectDrop(lines, "drop-end", 20000), "DATA");
    ASSERT_EQ(static_cast<int>(data.size()), lines);
    for (int i = 0; i < lines; ++i) EXPECT_EQ(parseDataLine(data[i].text).n, i + 1);
    sim_.reset();
  }
}

// A drop whose lines come too slowly ends at its time limit, and the
// clients are told how far it got.
TEST_F(DropTest, ADropEndedByItsTimeLimitIsReported) {
  startSim({"--model", "pelio", "--insert-delay", "100", "--rate", "2"});
  configurePelio(20);
  launchPelio();
  std::vector<Answer> got;
  const auto readAll = [&] {
    for (const Answer& a : host_.answers()) got.push_back(a);
    return !withHead(got, "INFO").empty();
  };
  ASSERT_TRUE(Host::pumpUntil(readAll, 30000));
  Host::pumpUntil([&] { return readAll() && false; }, 1500);
  const auto info = withHead(got, "INFO");
  ASSERT_EQ(info.size(), 1u);
  const auto data = withHead(got, "DATA");
  // Serial 150: the first line gives no DATA answer.
  EXPECT_EQ(info[0], (Answer{0, "INFO", "Drop ended by time limit, " + std::to_string(data.size() + 1) + " of " +
                                            std::to_string(dataLinesTo(20) + 1) + " samples"}));
  EXPECT_LT(static_cast<int>(data.size()), dataLinesTo(20));
  // Nothing after the report.
  EXPECT_EQ(got.back(), info[0]);
}

// Requests that only read the library's state are answered at once while a
// slow step runs on another thread; "Serial Number" waits for that step.
TEST_F(DropTest, RequestsAreAnsweredWhileAStepRunsOnAnotherThread) {
  std::atomic<bool> go{false}, done{false}, quit{false};
  // Started before the simulator process (see the device mutex test).
  std::thread stepper([&] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!quit) host_.cont(1, "Carry out prelaunch checks");
    done = true;
  });
  struct Join {
    std::thread& t;
    std::atomic<bool>& go;
    std::atomic<bool>& quit;
    ~Join() {
      if (!t.joinable()) return;
      quit = true;  // a failed assertion ends the test before the step
      go = true;
      t.join();
    }
  } join{stepper, go, quit};
  startSim({"--model", "pelio"});
  configurePelio(100);
  sim_->control("silent on");
  go = true;
  // The step is under way once the recorder has heard "P4".
  ASSERT_TRUE(Host::pumpUntil([&] { return receivedByRecorder().endsWith("P4\r"); }, 5000));
  host_.rqst(1, "Configuration query");
  host_.rqst(1, "Request data");
  const bool stepStillRunning = !done;
  const Answers answers = host_.answers();
  EXPECT_TRUE(stepStillRunning) << "the requests waited for the step";
  // The configuration, then the last drop's data (or one empty INFO).
  ASSERT_GE(answers.size(), 2u);
  EXPECT_EQ(answers[0], (Answer{1, "INFO", "PELIO T5 is set up"}));
  for (const Answer& a : answers) EXPECT_EQ(a.id * 10 + (a.head == "INFO"), 11) << a;
  // Serial Number needs the recorder: its answer comes after the step's.
  host_.rqst(3, "Serial Number");
  stepper.join();
  EXPECT_EQ(host_.answers(), (Answers{c1("Fail prelaunch checks"), kError, {3, "INFO", "Serial number not available"}}));
}

}  // namespace
}  // namespace ostrel_test
