#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/access.h"

namespace {

mode_t modeOf(const QString& path) {
  struct stat st{};
  stat(path.toLocal8Bit().constData(), &st);
  return st.st_mode & 07777;
}

uid_t ownerOf(const QString& path) {
  struct stat st{};
  stat(path.toLocal8Bit().constData(), &st);
  return st.st_uid;
}

class OpenAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("Sondrel.lck");
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    chmod(file_.toLocal8Bit().constData(), 0600);
    folder_ = dir_.filePath("OxarXBT");
    mkdir(folder_.toLocal8Bit().constData(), 0700);
  }
  QTemporaryDir dir_;
  QString file_;
  QString folder_;
};

TEST_F(OpenAccessTest, OpensFilesAndFoldersToEveryone) {
  const uid_t owner = ownerOf(file_);
  EXPECT_NE(plat::OpenAccess(file_.toLocal8Bit().constData()), 0);
  EXPECT_EQ(modeOf(file_), 0666u);
  EXPECT_EQ(ownerOf(file_), owner);  // the owner stays when the mode could be set
  EXPECT_NE(plat::OpenAccess(folder_.toLocal8Bit().constData()), 0);
  EXPECT_EQ(modeOf(folder_), 0777u);
}

// Through a descriptor only the file that was opened changes, even when a
// symbolic link has taken its name since (the lock file's case).
TEST_F(OpenAccessTest, ThroughADescriptorALinkInTheFilesPlaceIsNotFollowed) {
  const QString target = dir_.filePath("elsewhere");
  QFile other(target);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  chmod(target.toLocal8Bit().constData(), 0600);
  const int fd = open(file_.toLocal8Bit().constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(file_.toLocal8Bit().constData()), 0);
  ASSERT_EQ(symlink(target.toLocal8Bit().constData(), file_.toLocal8Bit().constData()), 0);
  EXPECT_NE(plat::OpenAccessOf(fd), 0);
  struct stat st{};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(modeOf(target), 0600u);
  close(fd);
  EXPECT_EQ(plat::OpenAccessOf(-1), 0);
}

TEST_F(OpenAccessTest, MissingPathFailsQuietly) {
  EXPECT_EQ(plat::OpenAccess(dir_.filePath("\"no such file\"").toLocal8Bit().constData()), 0);
  EXPECT_EQ(plat::OpenAccess(nullptr), 0);
}

// A privileged caller opens a file owned by somebody else; an unprivileged
// one changes nothing.
TEST_F(OpenAccessTest, OwnershipNeedsThePrivilege) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create files of another user";
  const QByteArray path = file_.toLocal8Bit();
  chmod(dir_.path().toLocal8Bit().constData(), 0755);
  ASSERT_EQ(chown(path.constData(), 65534, 65534), 0);
  EXPECT_EQ(plat::EnableTakeOwnership(), 1);
  EXPECT_NE(plat::OpenAccess(path.constData()), 0);
  EXPECT_EQ(modeOf(file_), 0666u);

  // Back to root-owned and closed, then try as an unprivileged user.
  ASSERT_EQ(chown(path.constData(), 0, 0), 0);
  chmod(path.constData(), 0600);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const int privileged = plat::EnableTakeOwnership();
    const int result = plat::OpenAccess(path.constData());
    _exit(privileged == 0 && result == 0 ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(modeOf(file_), 0600u);
  EXPECT_EQ(ownerOf(file_), 0u);
}

}  // namespace
