#pragma once
// CTakeOwn: opens the access rights of the lock file to every local user, and
// the lock file itself.
//
// The lock file <common application data>/Oxar/OxarXBT/<host name>.lck has
// no content; its presence means that the server started (or found its port
// taken) and has not yet shut down in an orderly way.
#include <QString>

class CTakeOwn {
 public:
  // Makes the file or folder readable and writable by every local user;
  // quiet, non-zero when the last step succeeded.
  int OpenAccess(const char* path);
  // The same on the file an open descriptor refers to.
  int OpenAccessOf(int fd);
  // 1 when this process may take files of other users over.
  int EnableTakeOwnership();
};

namespace hostfw {

// The lock file's path for the host name; creates the folders on the way
// (a failure is ignored: the path is then empty or cannot be created).
QString LockFilePath(const QString& hostName);
// Creates (or empties) the lock file without following a symbolic link,
// opens its access to every local user and closes it. Failures are ignored.
void CreateLockFile(const QString& path);
// Removes the lock file, if there is one.
void RemoveLockFile(const QString& path);

}  // namespace hostfw
