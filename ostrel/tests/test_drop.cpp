// Drops and refused steps against the recorder simulator, at a time scale
// of 0.2 (every delay, poll interval and the simulator's own timing).
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "dataline.h"
#include "dropfixture.h"
#include "platform/namedmutex.h"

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
  const QByteArray before = receivedByRecorder(transcript());
  EXPECT_EQ(cont(1, "Commence launch"), (Answers{c1("Fail commence launch"), kError}));
  EXPECT_EQ(receivedByRecorder(transcript()), before);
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
  EXPECT_TRUE(sim_->waitEvent("configured samples=152 fifth=9 probe=7", 2000, &line)) << line.toStdString();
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
  EXPECT_FALSE(receivedByRecorder(transcript()).contains("P3\r"));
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

TEST_F(DropTest, SilentRecorderEveryStepEndsWithinItsPollLimit) {
  startSim({"--model", "pelio", "--insert-delay", "-1", "--prelaunch", "pass"});
  configurePelio(100);
  sim_->control("silent on");
  // Limits in suite milliseconds: polls, the 50 ms waits, drains and reads.
  const struct {
    const char* text;
    Answers answers;
    int limitMs;
  } steps[] = {
      {"Configure\r\nT5 0 204 5 1 9 1224 0 0.00225 6.691 100", {c1("Fail to configure 3"), kError}, 20 * 100 + 400},
  };
  for (const auto& s : steps) {
    const auto start = plat::tickMs();
    EXPECT_EQ(cont(1, s.text), s.answers);
    EXPECT_LE(plat::tickMs() - start, static_cast<std::uint64_t>(s.limitMs)) << s.text;
  }
  // The remaining steps need a configured recorder: configure it, then silence it.
  sim_->control("silent off");
  ASSERT_EQ(cont(1, std::string(kConfigureT5) + "100"), (Answers{c1("PELIO T5 is set up")}));
  sim_->control("silent on");
  const struct {
    const char* text;
    Answers answers;
    int limitMs;
  } more[] = {
      // A silent launcher is no empty launcher: the P2 polls, then the failure.
      {"Carry out preload checks", {c1("Fail preload checks"), kError}, 10 * 100 + 400},
      {"Test for probe insertion", {c1("Probe insertion not yet detected"), kError}, 10 * 100 + 400},
      {"Carry out prelaunch checks", {c1("Fail prelaunch checks"), kError}, 20 * 400 + 400},
  };
  for (const auto& s : more) {
    const auto start = plat::tickMs();
    EXPECT_EQ(cont(1, s.text), s.answers);
    EXPECT_LE(plat::tickMs() - start, static_cast<std::uint64_t>(s.limitMs)) << s.text;
  }
  sim_->control("silent off");
  ASSERT_EQ(cont(1, "Carry out prelaunch checks"), (Answers{c1("Pass prelaunch checks")}));
  sim_->control("silent on");
  auto start = plat::tickMs();
  EXPECT_EQ(cont(1, "Commence launch"), (Answers{c1("Fail commence launch"), kError}));
  EXPECT_LE(plat::tickMs() - start, 40u * 50 + 400);
  // Abort: "Z", 50 ms, the drain, ten polls for the reply.
  start = plat::tickMs();
  EXPECT_EQ(cont(1, "Abort"), (Answers{{0, "CONT", "System reset"}}));
  EXPECT_LE(plat::tickMs() - start, 10u * 10 + 400);
  // Not found at all: two detections of 100 write tries each, and the searches.
  start = plat::tickMs();
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("No hardware detected")}));
  EXPECT_LE(plat::tickMs() - start, 2u * (20 * 200 + 1500));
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
  const QByteArray before = receivedByRecorder(transcript());
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("No hardware detected")}));
  EXPECT_EQ(receivedByRecorder(transcript()), before) << "nothing written without the mutex";
  release = true;
  holder.join();
  EXPECT_EQ(cont(1, "Hardware query"), (Answers{c1("PELIO hardware present")}));
}

TEST_F(DropTest, UnplugMidDropEndsTheDrop) {
  startSim({"--model", "pelio", "--insert-delay", "100", "--unplug-after", "20"});
  configurePelio(100);
  launchPelio();
  ASSERT_TRUE(sim_->waitEvent("drop-unplug lines=20", 20000));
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
  EXPECT_TRUE(sim_->waitEvent("drop-aborted", 2000));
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
  EXPECT_FALSE(receivedByRecorder(transcript()).contains("Xdirect"));
  sim_.reset();
  startSim({"--model", "bandu"});
  EXPECT_EQ(cont(1, "Hardware query - B"), (Answers{c1("BANDUUSB hardware present")}));
  EXPECT_EQ(cont(1, "Xdirect"), (Answers{c1("Pass Xdirect")}));
  EXPECT_TRUE(sim_->waitEvent("direct-mode on", 2000));
  cont(1, "Directshow");
  Host::pump(300);
  EXPECT_TRUE(receivedByRecorder(transcript()).endsWith("show"));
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

}  // namespace
}  // namespace ostrel_test
