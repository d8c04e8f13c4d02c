#include "hostfw/takeown.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>

#include "platform/access.h"
#include "platform/folders.h"

int CTakeOwn::OpenAccess(const char* path) { return plat::OpenAccess(path); }

int CTakeOwn::OpenAccessOf(int fd) { return plat::OpenAccessOf(fd); }

int CTakeOwn::EnableTakeOwnership() { return plat::EnableTakeOwnership(); }

namespace hostfw {

QString LockFilePath(const QString& hostName) {
  const QString common = plat::commonAppDataFolder();
  if (common.isEmpty()) return {};
  const QString folder = common + QStringLiteral("/Oxar/OxarXBT");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + QStringLiteral("%1.lck").arg(hostName);
}

void CreateLockFile(const QString& path) {
  if (path.isEmpty()) return;
  const QByteArray name = QFile::encodeName(path);
  // Create or empty it, read and write; a symbolic link in its place is
  // refused, not followed.
  const int fd = ::open(name.constData(), O_CREAT | O_TRUNC | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Opened through the descriptor, not the name: a link put in the file's
  // place after the open cannot lend its target this file's access.
  CTakeOwn takeOwn;
  takeOwn.OpenAccessOf(fd);
  ::close(fd);
}

void RemoveLockFile(const QString& path) {
  if (path.isEmpty()) return;
  ::unlink(QFile::encodeName(path).constData());
}

}  // namespace hostfw
