// grellin loaded by name, finding recorder simulators on pseudo-terminals
// through the serial device map.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "grellin/grellin.h"
#include "ostrel/tests/host.h"
#include "platform/dynlib.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/transcript.h"
#include "platform/timing.h"

// This program's world: the entry library against the simulators at a fifth of real time.
const double ostrel_test::kTestTimeScale = 0.2;

namespace {

using oxartest::SimProcess;

// Everything the library sent to a recorder, from its transcript.
QByteArray receivedByRecorder(const QString& transcript) { return oxartest::transcriptBytes(transcript, "rx"); }

struct Grellin {
  Grellin() : lib(plat::loadLibrary("Grellin.dll")) {
    isPelio = reinterpret_cast<EntryIsPelio>(plat::getProcAddress(lib, "IsPelio"));
    open = reinterpret_cast<EntryOpenPelio>(plat::getProcAddress(lib, "OpenPelio"));
    close = reinterpret_cast<EntryClosePelio>(plat::getProcAddress(lib, "ClosePelio"));
    read = reinterpret_cast<EntryReadFromXBT>(plat::getProcAddress(lib, "ReadFromXBT"));
    write = reinterpret_cast<EntryWriteToXBT>(plat::getProcAddress(lib, "WriteToXBT"));
    attention = static_cast<int*>(plat::getProcAddress(lib, "AttentionRequired"));
  }
  plat::LibHandle lib;
  EntryIsPelio isPelio;
  EntryOpenPelio open;
  EntryClosePelio close;
  EntryReadFromXBT read;
  EntryWriteToXBT write;
  int* attention;
};

class GrellinTest : public ::testing::Test {
 protected:
  std::unique_ptr<SimProcess> start(const QString& port, const QString& valueName, const QString& name) {
    auto sim = std::make_unique<SimProcess>(ostrel_test::testWorld(), QStringLiteral("recorder"),
                                            QStringList{"--model", "pelio", "--port", port, "--value-name", valueName,
                                                        "--transcript", dir.filePath(name)});
    EXPECT_TRUE(sim->ready());
    return sim;
  }
  QTemporaryDir dir;
  Grellin g;
};

TEST_F(GrellinTest, FirstAnsweringUsbPortInMapOrderWins) {
  ASSERT_TRUE(g.lib && g.isPelio && g.attention) << plat::lastLibraryError();
  EXPECT_EQ(*g.attention, 7);
  EXPECT_EQ(g.isPelio(), -1);
  // Map order: COM47 (not a USB serial port), COM45, COM44 (both answer).
  auto other = start("COM47", "\\Device\\Serial9", "other");
  auto first = start("COM45", "\\Device\\USBSER007", "first");
  auto second = start("COM44", "\\Device\\USBSER002", "second");
  EXPECT_EQ(g.open(), 45);
  EXPECT_EQ(g.isPelio(), 45);
  EXPECT_TRUE(receivedByRecorder(dir.filePath("second")).startsWith("D\r"));  // probed, lost
  EXPECT_TRUE(receivedByRecorder(dir.filePath("other")).isEmpty());          // never opened

  // Nothing waiting: at once, no bytes.
  char buf[500];
  int len = 32;
  ASSERT_EQ(g.read(buf, &len), 0);
  EXPECT_EQ(len, 0);
  // Exactly the first *len bytes.
  len = 3;
  EXPECT_EQ(g.write("P4\rxyz", &len), 0);
  other.reset();
  second.reset();
  // Closed: the found port stays, the next read opens it again.
  EXPECT_EQ(g.close(), 1);
  EXPECT_EQ(g.close(), 0);
  EXPECT_EQ(g.isPelio(), 45);
  len = 32;
  ASSERT_EQ(g.read(buf, &len), 0);  // searched again (the probe's reply is read by the search)
  EXPECT_TRUE(receivedByRecorder(dir.filePath("first")).endsWith("D\rP4\rD\r"));
  len = 2;
  EXPECT_EQ(g.write("V\r", &len), 0);
  std::string reply;
  for (int i = 0; i < 50 && reply.find('?') == std::string::npos; ++i) {
    len = 499;
    ASSERT_EQ(g.read(buf, &len), 0);
    reply.append(buf, static_cast<std::size_t>(len));
    plat::waitMs(20);
  }
  EXPECT_EQ(reply, "Version 3.6\r\n?");
  // Unplugged: the read fails, one search finds nothing.
  first->control("unplug");
  len = 32;
  EXPECT_EQ(g.read(buf, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(g.isPelio(), -1);
}

// A recorder left in its drop hears only "Z": the search gives a port that
// stays quiet to the probe the abort and probes it once more. A port that
// answered as something else gets nothing more than the probe. Output left
// waiting in the port is thrown away at open.
TEST_F(GrellinTest, AQuietPortIsAbortedAndProbedAgainAndStaleOutputIsDiscarded) {
  auto other = start("COM46", "\\Device\\USBSER001", "other");
  other->control("reply D OK\\r\\n");
  auto rec = start("COM45", "\\Device\\USBSER007", "rec");
  ASSERT_EQ(g.open(), 45);
  // Configured for 40 samples and launched through the library's writes.
  int len = 12;
  ASSERT_EQ(g.write("P100400902\n\r", &len), 0);
  ASSERT_TRUE(rec->waitEvent("configured", plat::scaledMs(5000)));
  len = 3;
  ASSERT_EQ(g.write("P5\r", &len), 0);
  ASSERT_TRUE(rec->waitEvent("drop-start", plat::scaledMs(5000)));
  EXPECT_EQ(g.close(), 1);
  const QByteArray otherBefore = receivedByRecorder(dir.filePath("other"));

  EXPECT_EQ(g.open(), 45);
  EXPECT_TRUE(rec->waitEvent("drop-aborted", plat::scaledMs(2000)));
  EXPECT_FALSE(rec->hasEvent("drop-end"));
  EXPECT_TRUE(receivedByRecorder(dir.filePath("rec")).endsWith("D\rZD\r"));
  EXPECT_EQ(receivedByRecorder(dir.filePath("other")), otherBefore + "D\r") << "only the probe";

  // Ten version replies (140 bytes) left unread in the port.
  for (int i = 0; i < 10; ++i) {
    len = 2;
    ASSERT_EQ(g.write("V\r", &len), 0);
  }
  const auto versionsSent = [&] {
    int n = 0;
    for (const auto& sent : oxartest::transcriptLines(dir.filePath("rec"), "tx")) n += sent.bytes.count("Version");
    return n;
  };
  for (int i = 0; i < 500 && versionsSent() < 10; ++i) plat::waitMs(10);
  ASSERT_EQ(versionsSent(), 10);
  EXPECT_EQ(g.close(), 1);
  EXPECT_EQ(g.open(), 45);
  char buf[500];
  len = 499;
  ASSERT_EQ(g.read(buf, &len), 0);
  EXPECT_EQ(len, 0) << std::string(buf, static_cast<std::size_t>(len));
}

TEST_F(GrellinTest, RecorderOnCom1IsFoundWithoutTheMapSearch) {
  auto com1 = start("COM1", "\\Device\\Serial0", "com1");
  EXPECT_EQ(g.open(), 1);
  EXPECT_EQ(g.isPelio(), 1);
  char buf[8];
  int len = 7;
  EXPECT_EQ(g.read(buf, &len), 0);
}

TEST_F(GrellinTest, NoRecorderAnywhere) {
  EXPECT_EQ(g.open(), -1);
  EXPECT_EQ(g.isPelio(), -1);
  char buf[8];
  int len = 7;
  EXPECT_EQ(g.read(buf, &len), -1);
  EXPECT_EQ(len, 0);
  len = 2;
  EXPECT_EQ(g.write("Z\r", &len), -1);
}

}  // namespace
