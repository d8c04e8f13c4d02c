// Ship to shore on the simulators: a drop through sondrel and the recorder
// simulator, its BATHY report made from the saved file and sent through
// corvane on the simulated Iridium modem, checked at the simulated gateway;
// corvane down at the moment of sending (the outbox keeps the reports) and
// the outbox sent later, oldest first, and emptied; the compact form kept in
// the outbox sent through the simulated ARGOS WildCat.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "corvane/tests/kit.h"
#include "kit.h"
#include "platform/settings.h"
#include "xbtdrop/outbox.h"
#include "xbtprofile/argosform.h"
#include "xbtprofile/bathy.h"
#include "xbtprofile/profilefile.h"
#include "xbtprofile/significant.h"

namespace {

using sondreltest::Recorder;
using sondreltest::Server;
using sondreltest::World;
using xbtdroptest::Outcome;
using xbtdroptest::Xbtdrop;

// The report the saved profile makes, as the library writes it.
std::string reportOf(const QString& profilePath) {
  xbtprofile::SavedProfile p;
  QString error, report;
  if (!xbtprofile::readProfile(profilePath, &p, &error)) return "unreadable: " + error.toStdString();
  xbtprofile::BathyOptions o;
  if (!xbtprofile::encodeBathy(p.meta, p.profile, o, &report, nullptr, &error)) return "no report: " + error.toStdString();
  return report.toStdString();
}

class SendAshore : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(world_.path("profiles"));
    QFile ocean(world_.path("ocean.txt"));
    ASSERT_TRUE(ocean.open(QIODevice::WriteOnly));
    // A mixed layer over a thermocline.
    ocean.write("0 25.0 1520.0\n12 25.0 1520.0\n30 16.0 1500.0\n");
    ocean.close();
    recorder_ = std::make_unique<Recorder>(
        world_, QStringList{"--model", "pelio", "--insert-delay", "100", "--rate", "50", "--profile", world_.path("ocean.txt")});
    ASSERT_TRUE(recorder_->ready());
    sondrel_ = std::make_unique<Server>(world_);
    sondrel_->start();
    ASSERT_TRUE(sondrel_->waitServing());
  }
  void startCorvane() {
    modem_ = std::make_unique<oxartest::SimProcess>(world_, QStringLiteral("iridium"),
                                                    QStringList{"--port", "COM1", "--gateway", world_.path("gw")});
    ASSERT_TRUE(modem_->ready());
    corvane_ = corvanetest::startCorvane(world_);
    ASSERT_TRUE(corvane_->waitServing()) << corvane_->errors().toStdString();
  }
  Outcome drop(int corvanePort) {
    return Xbtdrop(world_, {"--port", QString::number(sondrel_->port()), "--probe", "T5", "--depth", "30", "--position",
                            "-33.85,151.2", "--ship", "VLHJ", "--output", world_.path("profiles"), "--send", "iridium",
                            "--corvane", QStringLiteral("127.0.0.1:%1").arg(corvanePort)});
  }
  QStringList profiles() const { return QDir(world_.path("profiles")).entryList({"*.csv"}, QDir::Files, QDir::Name); }
  QStringList outbox() const { return QDir(world_.path("profiles/outbox")).entryList(QDir::Files, QDir::Name); }

  World world_{0.2};
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Server> sondrel_;
  std::unique_ptr<oxartest::SimProcess> modem_;
  std::unique_ptr<oxartest::ServerProcess> corvane_;
};

TEST_F(SendAshore, TheBathyReportReachesTheGateway) {
  startCorvane();
  const Outcome r = drop(corvane_->port());
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  ASSERT_EQ(profiles().size(), 1);
  const QString saved = world_.path("profiles/" + profiles()[0]);
  const std::string report = reportOf(saved);
  ASSERT_EQ(report.rfind("JJVV ", 0), 0u) << report;
  // The message at the gateway is the report, byte for byte.
  const auto ashore = corvanetest::gatewayMessages(world_.path("gw"));
  ASSERT_EQ(ashore.size(), 1u);
  EXPECT_EQ(ashore[0], report);
  xbtprofile::Bathy b;
  QString error;
  ASSERT_TRUE(xbtprofile::decodeBathy(QString::fromStdString(ashore[0]), QDate::currentDate(), &b, &error)) << error.toStdString();
  const QString label = QFileInfo(saved).completeBaseName();
  for (const QString& line : {QStringLiteral("BATHY report (FM 63), %1 significant depths within 0.20 deg C").arg(b.levels.size()),
                              QStringLiteral("Kept in the outbox until it has gone: %1/outbox/").arg(world_.path("profiles")),
                              QStringLiteral("    Transmit finished:\n      %1\n").arg(label),
                              QStringLiteral("Report \"%1\" went ashore by Iridium through corvane at 127.0.0.1:%2 (1 SBD "
                                             "message to the gateway)")
                                  .arg(label)
                                  .arg(corvane_->port())})
    EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << r.out.toStdString();
  EXPECT_TRUE(outbox().isEmpty()) << outbox().join(' ').toStdString();
  // Read back, the report gives the drop: from the first sample (1 m) to the
  // deepest (30 m), the mixed layer's 25.0 and the saved rows within the
  // tolerance and the code's rounding.
  xbtprofile::SavedProfile p;
  ASSERT_TRUE(xbtprofile::readProfile(saved, &p, &error));
  const std::vector<xbtprofile::Level> samples = xbtprofile::MeasuredLevels(p.profile);
  ASSERT_FALSE(samples.empty());
  ASSERT_GE(b.levels.size(), 3u);
  EXPECT_EQ(b.levels.front().depth, 1);
  EXPECT_EQ(b.levels.front().temperature, 25.0);
  EXPECT_EQ(b.levels.back().depth, std::round(samples.back().depth));
  EXPECT_LE(xbtprofile::largestInterpolationError(xbtprofile::onReportGrid(samples, 0.1), b.levels), 0.2 + 1e-9);
  EXPECT_EQ(b.instrumentCode, 11);
  EXPECT_EQ(b.recorderCode, 99);
  EXPECT_EQ(b.callSign, QStringLiteral("VLHJ"));
}

TEST_F(SendAshore, CorvaneDownKeepsTheReportsAndTheOutboxSendsThemInOrder) {
  const int nobody = sondreltest::FreePort();
  for (int i = 0; i < 2; ++i) {
    const Outcome r = drop(nobody);
    ASSERT_EQ(r.status, 3) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("xbtdrop: cannot reach corvane at 127.0.0.1:%1").arg(nobody))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("send it later with xbtdrop --send-outbox --outbox %1/outbox")
                                   .arg(world_.path("profiles"))))
        << r.err.toStdString();
  }
  const QStringList kept = outbox();
  ASSERT_EQ(kept.size(), 2) << kept.join(' ').toStdString();
  ASSERT_EQ(profiles().size(), 2);
  std::vector<std::string> expected;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(kept[i].endsWith("-iridium-" + QFileInfo(profiles()[i]).completeBaseName() + ".rec")) << kept[i].toStdString();
    expected.push_back(reportOf(world_.path("profiles/" + profiles()[i])));
    EXPECT_EQ(corvanetest::readFile(world_.path("profiles/outbox/" + kept[i])), expected.back());
  }

  startCorvane();
  const Outcome r = Xbtdrop(world_, {"--send-outbox", "--outbox", world_.path("profiles/outbox"), "--corvane",
                                     QStringLiteral("127.0.0.1:%1").arg(corvane_->port())});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QLatin1String("2 reports in the outbox"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QLatin1String("The outbox is empty: every report went ashore"))) << r.out.toStdString();
  EXPECT_TRUE(outbox().isEmpty());
  EXPECT_EQ(corvanetest::gatewayMessages(world_.path("gw")), expected);
  // Nothing left: a second run has nothing to send.
  const Outcome again = Xbtdrop(world_, {"--send-outbox", "--outbox", world_.path("profiles/outbox")});
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out.contains(QLatin1String("is empty"))) << again.out.toStdString();
}

// At a time scale of 0.01, a transmit period of 10 % and a position at 80
// degrees give a transmit duration of 485 s (about 5 s here), as in
// uplink's ARGOS test.
TEST(SendArgos, TheCompactFormFromTheOutboxThroughTheWildcat) {
  World world(0.01);
  world.enter();
  plat::Registry::writeDword(QStringLiteral("Software\\OXAR\\OxarXBT\\Corvane"), QStringLiteral("transmitperiod"), 10);
  oxartest::SimProcess wildcat(world, QStringLiteral("wildcat"), {"--port", "COM2"});
  ASSERT_TRUE(wildcat.ready());
  auto corvane = corvanetest::startCorvane(world);
  ASSERT_TRUE(corvane->waitServing());

  xbtprofile::Profile p(false);
  for (int z = 1; z <= 400; ++z) {
    xbtprofile::Row row;
    row.sample = z;
    row.depth = z;
    row.value = z < 50 ? 20.0 : 20.0 - (z - 50) * 0.03;
    p.Append(row);
  }
  xbtprofile::Metadata m;
  m.launchUtc = QDateTime(QDate(2026, 12, 12), QTime(22, 16), Qt::UTC);
  m.position = xbtprofile::Position{80.0, -20.5};
  m.wmoCode = 52;
  QByteArray form;
  QString error;
  ASSERT_TRUE(xbtprofile::encodeArgosForm(m, p, 99, 0.2, &form, nullptr, &error)) << error.toStdString();
  xbtdrop::OutboxEntry entry;
  ASSERT_TRUE(xbtdrop::putInOutbox(world.path("outbox"), QStringLiteral("argos"), QStringLiteral("xbt-argos"), form,
                                   &entry, &error));

  const Outcome r = Xbtdrop(world, {"--send-outbox", "--outbox", world.path("outbox"), "--corvane",
                                    QStringLiteral("127.0.0.1:%1").arg(corvane->port())});
  ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
  for (const char* line : {"Loading the record \"xbt-argos\" (", ", position 80 00.000N) ...", "    ARGOS is set up",
                           "Report \"xbt-argos\" went out by ARGOS through corvane"})
    EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << "\n" << r.out.toStdString();
  EXPECT_TRUE(xbtdrop::outboxEntries(world.path("outbox")).empty());
  // The WildCat got the form whole: the data bytes of its four messages
  // (after CRC and sequence), in sequence order.
  QByteArray sent;
  for (const QString& e : wildcat.events()) {
    if (!e.startsWith(QLatin1String("frame single")) || !e.contains(QLatin1String("accepted"))) continue;
    const QByteArray payload = QByteArray::fromHex(e.section(QStringLiteral("payload="), 1).toLatin1());
    if (payload.size() == 32 && sent.size() < 116) sent += payload.mid(3);
  }
  ASSERT_GE(sent.size(), form.size());
  EXPECT_EQ(sent.left(form.size()).toHex(), form.toHex());
  xbtprofile::ArgosForm back;
  ASSERT_TRUE(xbtprofile::decodeArgosForm(sent, &back, &error)) << error.toStdString();
  EXPECT_EQ(back.launchUtc, m.launchUtc);
  EXPECT_NEAR(back.latitude, 80.0, 1e-9);
}

}  // namespace
