#pragma once
// CTakeOwn: opens the access rights of the lock file to every local user
// (the lock file itself is lockfile.h's). Used by the view's timer handler
// on the user-interface thread.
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
