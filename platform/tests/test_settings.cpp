#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/folders.h"
#include "platform/settings.h"

namespace {

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
  QTemporaryDir dir_;
  QByteArray saved_;
};

const QString kCorvane = "Software\\OXAR\\OxarXBT\\Corvane";

TEST_F(SettingsStore, KeepsTypesNamesAndValues) {
  EXPECT_EQ(plat::Registry::storeFile(), dir_.path() + "/OXAR/OxarXBT.conf");
  std::uint32_t dword = 0;
  QString text;
  EXPECT_FALSE(plat::Registry::readDword(kCorvane, "baud", &dword));

  ASSERT_TRUE(plat::Registry::writeDword(kCorvane, "baud", 19200));
  ASSERT_TRUE(plat::Registry::writeDword(kCorvane, "SequenceNumber", 0xFFFFFFFFu));
  ASSERT_TRUE(plat::Registry::writeString(kCorvane, "comport", "COM4"));
  ASSERT_TRUE(plat::Registry::writeString(kCorvane, "odd", "dword:00000001"));

  EXPECT_TRUE(plat::Registry::readDword(kCorvane, "baud", &dword));
  EXPECT_EQ(dword, 19200u);
  EXPECT_TRUE(plat::Registry::readDword(kCorvane, "SequenceNumber", &dword));
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  EXPECT_TRUE(plat::Registry::readString(kCorvane, "comport", &text));
  EXPECT_EQ(text, "COM4");
  // A string that looks like a DWORD stays a string.
  EXPECT_TRUE(plat::Registry::readString(kCorvane, "odd", &text));
  EXPECT_EQ(text, "dword:00000001");
  EXPECT_FALSE(plat::Registry::readDword(kCorvane, "odd", &dword));
  // Types do not mix.
  EXPECT_FALSE(plat::Registry::readString(kCorvane, "baud", &text));
  EXPECT_FALSE(plat::Registry::readDword(kCorvane, "comport", &dword));

  EXPECT_EQ(plat::Registry::valueNames(kCorvane),
            QStringList({"SequenceNumber", "baud", "comport", "odd"}));
  EXPECT_TRUE(plat::Registry::deleteValue(kCorvane, "odd"));
  EXPECT_FALSE(plat::Registry::deleteValue(kCorvane, "odd"));

  // The file keeps the key path and value names readable.
  QFile f(plat::Registry::storeFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray content = f.readAll();
  EXPECT_TRUE(content.contains("\nOXAR\\OxarXBT\\Corvane\\baud=dword:00004b00\n"))
      << content.constData();
}

TEST_F(SettingsStore, ValuesCrossToTheNextProgram) {
  ASSERT_TRUE(plat::Registry::writeDword(kCorvane, "iridiumlog", 1));
  QProcess peer;
  peer.start(PLATFORM_PEER, {"getdword", kCorvane, "iridiumlog"});
  ASSERT_TRUE(peer.waitForFinished());
  EXPECT_EQ(peer.readAllStandardOutput().trimmed(), "1");

  peer.start(PLATFORM_PEER, {"setstring", "Software\\OXAR\\OxarXBT\\Sondrel\\Recent File List", "File1",
                             "/tmp/log one.txt"});
  ASSERT_TRUE(peer.waitForFinished());
  const plat::AppProfile sondrel("Sondrel");
  EXPECT_EQ(sondrel.getString("Recent File List", "File1"), "/tmp/log one.txt");
  EXPECT_EQ(sondrel.getInt("Settings", "PreviewPages", 42), 42);
  ASSERT_TRUE(sondrel.writeInt("Settings", "PreviewPages", 2));
  EXPECT_EQ(sondrel.getInt("Settings", "PreviewPages", 42), 2);
}

TEST(Folders, FollowTheirEnvironmentAndAreCreated) {
  QTemporaryDir dir;
  const QByteArray savedCommon = qgetenv("OXAR_COMMON_APPDATA");
  const QByteArray savedDocs = qgetenv("XDG_DOCUMENTS_DIR");
  qputenv("OXAR_COMMON_APPDATA", (dir.path() + "/common/data").toUtf8());
  qputenv("XDG_DOCUMENTS_DIR", (dir.path() + "/docs").toUtf8());
  EXPECT_EQ(plat::commonAppDataFolder(), dir.path() + "/common/data");
  EXPECT_TRUE(QFileInfo(dir.path() + "/common/data").isDir());
  EXPECT_EQ(plat::documentsFolder(), dir.path() + "/docs");
  EXPECT_TRUE(QFileInfo(dir.path() + "/docs").isDir());
  qputenv("OXAR_COMMON_APPDATA", savedCommon);
  qputenv("XDG_DOCUMENTS_DIR", savedDocs);
  EXPECT_FALSE(plat::programFolder().isEmpty());
  EXPECT_TRUE(QFileInfo(plat::programFolder() + "/platform_tests").exists());
}

}  // namespace
