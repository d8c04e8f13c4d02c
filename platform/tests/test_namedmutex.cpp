#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <thread>

#include "platform/namedmutex.h"

namespace {

using Wait = plat::NamedMutex::Wait;

// Each test gets its own namespace so runs never meet each other or a
// running suite.
class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ns_ = QString("test%1.%2").arg(QCoreApplication::applicationPid()).arg(info->name());
    qputenv("OXAR_IPC_NAMESPACE", ns_.toUtf8());
  }
  void TearDown() override {
    qunsetenv("OXAR_IPC_NAMESPACE");
    plat::NamedMutex::removeNamespace(ns_.toStdString());
  }

  // Starts the peer and waits for its first line.
  void startPeer(QProcess& peer, const QStringList& args, const char* expectLine) {
    peer.start(PLATFORM_PEER, args);
    ASSERT_TRUE(peer.waitForStarted());
    ASSERT_TRUE(peer.waitForReadyRead(5000));
    EXPECT_EQ(peer.readLine().trimmed(), QByteArray(expectLine));
  }
  QString peerTry(int ms) {
    QProcess p;
    p.start(PLATFORM_PEER, {"try", "Access to usb", QString::number(ms)});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  QString ns_;
};

TEST_F(NamedMutexTest, ExcludesOtherProcessesUntilReleased) {
  auto mine = plat::NamedMutex::create("Access to usb");
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->wait(0), Wait::Signalled);
  EXPECT_EQ(peerTry(0), "timedout");
  EXPECT_EQ(peerTry(100), "timedout");
  ASSERT_TRUE(mine->release());
  EXPECT_EQ(peerTry(0), "signalled");

  // The other way round: a peer holds it for a while, we wait for it.
  QProcess holder;
  startPeer(holder, {"hold", "Access to usb", "300"}, "held");
  EXPECT_EQ(mine->wait(30), Wait::TimedOut);
  EXPECT_EQ(mine->wait(5000), Wait::Signalled);
  mine->release();
  holder.waitForFinished();
}

// A private world's mutexes go when it ends; another namespace's and the
// suite's own stay.
TEST_F(NamedMutexTest, RemovingANamespaceRemovesOnlyItsMutexes) {
  const auto objects = [](const QString& prefix) {
    return QDir(QStringLiteral("/dev/shm")).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System).size();
  };
  ASSERT_TRUE(plat::NamedMutex::create("Access to usb"));
  ASSERT_TRUE(plat::NamedMutex::create("Access to TxQueue"));
  qputenv("OXAR_IPC_NAMESPACE", (ns_ + "x").toUtf8());
  ASSERT_TRUE(plat::NamedMutex::create("Access to usb"));
  qputenv("OXAR_IPC_NAMESPACE", ns_.toUtf8());
  EXPECT_EQ(objects("oxarxbt." + ns_ + "."), 2);
  EXPECT_EQ(plat::NamedMutex::removeNamespace(ns_.toStdString()), 2);
  EXPECT_EQ(objects("oxarxbt." + ns_ + "."), 0);
  EXPECT_EQ(objects("oxarxbt." + ns_ + "x."), 1);
  EXPECT_EQ(plat::NamedMutex::removeNamespace(ns_.toStdString() + "x"), 1);
  EXPECT_EQ(plat::NamedMutex::removeNamespace(""), 0);
}

TEST_F(NamedMutexTest, OwnerProcessDyingLeavesItAbandoned) {
  QProcess dier;
  startPeer(dier, {"die", "Access to usb"}, "held");
  dier.waitForFinished();
  auto mine = plat::NamedMutex::create("Access to usb");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->wait(1000), Wait::Abandoned);
  mine->release();
  // Once taken over it works as before.
  EXPECT_EQ(mine->wait(0), Wait::Signalled);
  mine->release();
}

TEST_F(NamedMutexTest, OwnerThreadEndingLeavesItAbandoned) {
  auto mine = plat::NamedMutex::create("Access to TX");
  std::thread([&] { ASSERT_TRUE(plat::owns(mine->wait(0))); }).join();
  EXPECT_EQ(mine->wait(100), Wait::Abandoned);
  mine->release();
}

TEST_F(NamedMutexTest, IsRecursiveForItsOwner) {
  auto a = plat::NamedMutex::create("Access to COM");
  auto b = plat::NamedMutex::create("Access to COM");  // opens the same mutex
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->wait(0), Wait::Signalled);
  ASSERT_EQ(b->wait(0), Wait::Signalled);  // same thread, second level
  std::thread other([&] {
    auto c = plat::NamedMutex::create("Access to COM");
    EXPECT_EQ(c->wait(20), Wait::TimedOut);
    EXPECT_FALSE(c->release());  // not the owner
  });
  other.join();
  EXPECT_TRUE(a->release());
  std::thread stillHeld([&] { EXPECT_EQ(b->wait(0), Wait::TimedOut); });
  stillHeld.join();
  EXPECT_TRUE(b->release());
  EXPECT_FALSE(a->release());  // nothing left to give back
}

}  // namespace
