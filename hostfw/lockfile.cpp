#include "hostfw/lockfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

#include "hostfw/takeown.h"
#include "platform/folders.h"

namespace hostfw {
namespace {

constexpr const char* kFolders[] = {"Oxar", "OxarXBT"};
constexpr mode_t kSharedFolderMode = 01777;

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

LockOutcome outcome(LockOutcome::Kind kind, const QString& text) { return {kind, text}; }

// A folder others may share: not ours, writable by others, or we are root
// (whose folders are the machine's).
bool sharedFolder(const struct stat& st) {
  return geteuid() == 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

LockFile::LockFile(const QString& hostName, const QString& commonFolder)
    : hostName_(hostName), common_(commonFolder) {
  if (common_.isEmpty()) common_ = plat::commonAppDataFolder();
}

LockFile::~LockFile() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

QString LockFile::path() const {
  if (common_.isEmpty()) return {};
  return common_ + QStringLiteral("/Oxar/OxarXBT/%1.lck").arg(hostName_);
}

LockOutcome LockFile::openFolders() {
  if (folderFd_ >= 0) return {};
  if (common_.isEmpty()) return outcome(LockOutcome::kFailed, QStringLiteral("no common application data folder"));
  int fd = ::open(QFile::encodeName(common_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(common_, systemText(errno)));
  struct stat st{};
  const bool shared = ::fstat(fd, &st) == 0 && sharedFolder(st);
  QString at = common_;
  for (const char* name : kFolders) {
    at += QLatin1Char('/') + QLatin1String(name);
    bool made = false;
    int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      made = ::mkdirat(fd, name, 0777) == 0;
      if (!made && errno != EEXIST) {
        const int error = errno;
        ::close(fd);
        return outcome(LockOutcome::kFailed, QStringLiteral("cannot make %1: %2").arg(at, systemText(error)));
      }
      next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int error = errno;
    ::close(fd);
    if (next < 0) {
      if (error == ELOOP || error == ENOTDIR)
        return outcome(LockOutcome::kRefused, QStringLiteral("%1 is not a folder (a link or a file in its place)").arg(at));
      return outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(at, systemText(error)));
    }
    fd = next;
    if (::fstat(fd, &st) != 0) {
      const int statError = errno;
      ::close(fd);
      return outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(at, systemText(statError)));
    }
    // A folder made just now is ours; in a shared place it is shared as /tmp is.
    if (made && shared && st.st_uid == geteuid() && ::fchmod(fd, kSharedFolderMode) == 0) ::fstat(fd, &st);
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      ::close(fd);
      return outcome(LockOutcome::kRefused,
                     QStringLiteral("%1 belongs to another user (uid %2)").arg(at).arg(st.st_uid));
    }
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
      ::close(fd);
      return outcome(LockOutcome::kRefused,
                     QStringLiteral("%1 may be written by every user and has no sticky bit").arg(at));
    }
  }
  folderFd_ = fd;
  return {};
}

LockOutcome LockFile::create() {
  LockOutcome folders = openFolders();
  if (folders.kind != LockOutcome::kDone) return folders;
  const QByteArray name = QFile::encodeName(hostName_ + QStringLiteral(".lck"));
  const QString where = path();
  // Look before opening: a FIFO or a device is never opened at all.
  struct stat st{};
  if (::fstatat(folderFd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return outcome(LockOutcome::kRefused, (S_ISLNK(st.st_mode) ? QStringLiteral("%1 is a symbolic link") : QStringLiteral("%1 is not a regular file")).arg(where));
  // Read and write, never emptied on opening: only once it is known to be ours.
  const int fd = ::openat(folderFd_, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return outcome(LockOutcome::kRefused, QStringLiteral("%1 is a symbolic link").arg(where));
    if (error == EISDIR) return outcome(LockOutcome::kRefused, QStringLiteral("%1 is not a regular file").arg(where));
    return outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(where, systemText(error)));
  }
  LockOutcome result;
  if (::fstat(fd, &st) != 0) {
    result = outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(where, systemText(errno)));
  } else if (!S_ISREG(st.st_mode)) {
    result = outcome(LockOutcome::kRefused, QStringLiteral("%1 is not a regular file").arg(where));
  } else if (st.st_nlink != 1) {
    result = outcome(LockOutcome::kRefused,
                     QStringLiteral("%1 has %2 links (another file's name)").arg(where).arg(st.st_nlink));
  } else if (st.st_uid != geteuid()) {
    otherUsers_ = true;
    otherOwner_ = st.st_uid;
    result = outcome(LockOutcome::kOtherUsers,
                     QStringLiteral("%1 is the lock file of another user (uid %2)").arg(where).arg(st.st_uid));
  } else {
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)
      result = outcome(LockOutcome::kFailed, QStringLiteral("%1: %2").arg(where, systemText(errno)));
    // Open to every local user through the descriptor, never the name.
    CTakeOwn takeOwn;
    takeOwn.OpenAccessOf(fd);
    ours_ = true;
    otherUsers_ = false;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  ::close(fd);
  return result;
}

LockOutcome LockFile::remove() {
  const QString where = path();
  if (!ours_) {
    if (otherUsers_)
      return outcome(LockOutcome::kOtherUsers,
                     QStringLiteral("%1 not removed: it is the lock file of another user (uid %2)").arg(where).arg(otherOwner_));
    return {};  // nothing made, and why was told at creation
  }
  ours_ = false;
  const QByteArray name = QFile::encodeName(hostName_ + QStringLiteral(".lck"));
  struct stat st{};
  if (::fstatat(folderFd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};  // gone already
    return outcome(LockOutcome::kFailed, QStringLiteral("%1 not removed: %2").arg(where, systemText(errno)));
  }
  if (st.st_dev != dev_ || st.st_ino != ino_)
    return outcome(LockOutcome::kRefused,
                   QStringLiteral("%1 not removed: another file has taken its name").arg(where));
  if (::unlinkat(folderFd_, name.constData(), 0) != 0)
    return outcome(LockOutcome::kFailed, QStringLiteral("%1 not removed: %2").arg(where, systemText(errno)));
  return {};
}

}  // namespace hostfw
