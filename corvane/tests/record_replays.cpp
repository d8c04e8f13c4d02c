// Records the transcripts of tests/replays/ by running corvane against the
// simulators, as the process tests do. Skipped unless OXAR_RECORD_REPLAYS
// is set: then each test runs its scenario (replayscenarios.h), checks that
// it went as it should, and writes the simulator's transcript, from the
// first session on, over the file in the source tree. See the README's
// "Replays".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

#include "corvane/core/argos.h"
#include "corvane/core/sbd.h"
#include "corvane/tests/kit.h"
#include "corvane/tests/replayscenarios.h"
#include "platform/settings.h"
#include "platform/tests/support/replay.h"

namespace {

using corvanetest::Listener;
using loopclient::Frame;
using oxartest::SimProcess;
using oxartest::World;

using corvanetest::kKey;

bool recording() {
  const char* v = std::getenv("OXAR_RECORD_REPLAYS");
  return v && *v;
}

// Keeps the transcript `from` as tests/replays/<name>.transcript, from the
// first byte corvane wrote that begins `first` on.
void keepFrom(const QString& from, std::string_view first, const QString& name) {
  QString why;
  EXPECT_TRUE(oxartest::keepTranscriptFrom(from, QByteArray(first.data(), static_cast<qsizetype>(first.size())),
                                           QStringLiteral(CORVANE_REPLAYS "/") + name + QStringLiteral(".transcript"),
                                           &why))
      << why.toStdString();
}

TEST(RecordReplays, IridiumThreePartsWithMailbox) {
  if (!recording()) GTEST_SKIP() << "set OXAR_RECORD_REPLAYS to record";
  const corvanereplay::IridiumRecord record;
  World world(0.1, QStringLiteral("corvane-record"));
  world.enter();
  plat::Registry::writeDword(kKey, QStringLiteral("SequenceNumberIridium"), record.savedSequence);
  const QString transcript = world.path("modem.transcript");
  SimProcess modem(world, QStringLiteral("iridium"), {"--gateway", world.path("gw"), "--transcript", transcript});
  ASSERT_TRUE(modem.ready());
  modem.control(QStringLiteral("mt ") + record.mailbox);
  auto server = corvanetest::startCorvane(world);
  ASSERT_TRUE(server->waitServing());
  Listener client(server->port());
  client.send("CONT", "Configure Iridium");
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "Iridium is set up")));
  client.send("CONT", corvanetest::loadBody(record.label, record.data));
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "Added to queue")));
  client.send("CONT", "Transmit current");
  ASSERT_TRUE(client.waitBody(std::string("Transmit finished:\r\n") + record.label + "\r\nNo transmit in progress"));
  EXPECT_EQ(corvanetest::gatewayMessages(world.path("gw")).size(), 3u);
  EXPECT_EQ(client.count(record.mailbox), 1);
  modem.stop();
  keepFrom(transcript, corvane::kCgmm, QStringLiteral("iridium-three-parts-mailbox"));
}

TEST(RecordReplays, IridiumFailingStages) {
  if (!recording()) GTEST_SKIP() << "set OXAR_RECORD_REPLAYS to record";
  World world(0.1, QStringLiteral("corvane-record"));
  world.enter();
  plat::Registry::writeDword(kKey, QStringLiteral("SequenceNumberIridium"), corvanereplay::kFaultsSavedSequence);
  const QString transcript = world.path("modem.transcript");
  SimProcess modem(world, QStringLiteral("iridium"), {"--gateway", world.path("gw"), "--transcript", transcript});
  ASSERT_TRUE(modem.ready());
  auto server = corvanetest::startCorvane(world);
  ASSERT_TRUE(server->waitServing());
  Listener client(server->port());
  client.send("CONT", "Configure Iridium");
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "Iridium is set up")));
  const auto faults = corvanereplay::iridiumFaults();
  for (std::size_t k = 0; k < faults.size(); ++k) {
    bool ok = false;
    modem.control(QString::fromLatin1(faults[k].control), &ok);
    ASSERT_TRUE(ok) << faults[k].control;
    const std::string label = "L" + std::to_string(k);
    client.send("CONT", corvanetest::loadBody(label, "payload number " + std::to_string(k)));
    ASSERT_TRUE(client.waitFrame(Frame("CONT", "Added to queue")));
    client.send("CONT", "Transmit current");
    ASSERT_TRUE(client.waitBody(faults[k].info)) << faults[k].control;
    for (const char* control : corvanereplay::iridiumFaultsCleared()) modem.control(QString::fromLatin1(control));
    ASSERT_TRUE(client.waitBody("Transmit finished:\r\n" + label + "\r\nNo transmit in progress")) << faults[k].control;
  }
  EXPECT_EQ(corvanetest::gatewayMessages(world.path("gw")).size(), faults.size());
  modem.stop();
  keepFrom(transcript, corvane::kCgmm, QStringLiteral("iridium-failing-stages"));
}

TEST(RecordReplays, WildcatSequenceWrap) {
  if (!recording()) GTEST_SKIP() << "set OXAR_RECORD_REPLAYS to record";
  World world(0.01, QStringLiteral("corvane-record"));
  world.enter();
  plat::Registry::writeString(kKey, QStringLiteral("comport"), QStringLiteral("COM1"));
  plat::Registry::writeDword(kKey, QStringLiteral("swmanagedmode"), 1);
  plat::Registry::writeDword(kKey, QStringLiteral("SequenceNumber"), corvanereplay::kWildcatSavedSequence);
  plat::Registry::writeDword(kKey, QStringLiteral("transmitperiod"), corvanereplay::kWildcatPeriodPercent);
  const QString transcript = world.path("wildcat.transcript");
  SimProcess wildcat(world, QStringLiteral("wildcat"), {"--port", "COM1", "--transcript", transcript});
  ASSERT_TRUE(wildcat.ready());
  auto server = corvanetest::startCorvane(world);
  ASSERT_TRUE(server->waitServing());
  Listener client(server->port());
  client.send("CONT", "Configure ARGOS");
  ASSERT_TRUE(client.waitFrame(Frame("CONT", "ARGOS is set up")));
  for (const corvanereplay::WildcatRecord& r : corvanereplay::wildcatRecords()) {
    client.send("CONT", std::string("Load\r\n3\r\n") + r.label + "\r\n" + r.position + "\r\n" + r.data);
    ASSERT_TRUE(client.waitFrame(Frame("CONT", "Added to queue")));
  }
  client.send("CONT", "Transmit current");
  ASSERT_TRUE(client.waitBody("Transmitter action TX_STOP: WCmsgx_4x32", 60000));
  ASSERT_TRUE(wildcat.waitEvent(QStringLiteral("frame stop-marker")));
  // Every frame the WildCat took was a message it accepted.
  for (const QString& e : wildcat.events()) {
    if (e.startsWith("frame single")) {
      EXPECT_TRUE(e.contains("check=ok") && e.contains("crc=ok accepted")) << e.toStdString();
    }
  }
  wildcat.stop();
  keepFrom(transcript, corvane::kWildcatStart, QStringLiteral("wildcat-sequence-wrap"));
}

}  // namespace
