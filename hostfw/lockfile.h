#pragma once
// hostfw::LockFile: the server's lock file, made and removed safely in a
// folder other users may share.
//
// The file is <common application data>/Oxar/OxarXBT/<host name>.lck. It has
// no content; its presence means that a server started (or found its port
// taken) and has not yet shut down in an orderly way.
//
// The common folder may be shared by several users (a world-writable folder
// named by OXAR_COMMON_APPDATA, say), so nothing below it is trusted by name:
// - Oxar and OxarXBT are opened one at a time from the folder above, never
//   following a symbolic link, and made where missing. A folder that belongs
//   to another user than this process's (root excepted), or that everybody
//   may write without the sticky bit, is refused: whoever controls a folder
//   controls the names in it. No lock file is made then.
// - Folders made here in a shared common folder (one that belongs to another
//   user, or that others may write, or when running as root) get mode 1777,
//   as /tmp has: every user's server can make its lock file there, and only
//   its owner can remove or replace it. In the user's own private common
//   folder they are private like it.
// - The lock file is opened without following a link and without being
//   emptied first; only a regular file with one link that belongs to this
//   process's user is emptied and opened to every local user. Anything else
//   in its place (a link, a FIFO, a folder, a hard link to some other file)
//   is refused and left exactly as it is; another user's lock file is left
//   too, as the sign of that user's server.
// - Removal is made in the folder opened at creation and only while the name
//   still holds the very file made then.
//
// The class decides nothing about reporting: each step gives its outcome
// and a text, and the view logs or shows it. Used on the user-interface
// thread by the view.
#include <QString>
#include <sys/types.h>

namespace hostfw {

struct LockOutcome {
  enum Kind {
    kDone,        // made (or emptied), or removed, or nothing to remove
    kOtherUsers,  // another user's lock file is in place: left as it is
    kRefused,     // something unsafe on the path: nothing done
    kFailed,      // the system refused (no right to write, no such folder)
  };
  Kind kind = kDone;
  QString text;  // what happened, for the log and the user; empty when done
};

class LockFile {
 public:
  // `commonFolder` empty: the platform's common application data folder,
  // looked up at the first creation.
  explicit LockFile(const QString& hostName, const QString& commonFolder = {});
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // The path, for texts and tests (empty when there is no common folder).
  QString path() const;
  // Makes the lock file, or empties this user's own.
  LockOutcome create();
  // Removes the file made by create(), if the name still holds it.
  LockOutcome remove();

 private:
  LockOutcome openFolders();

  QString hostName_;
  QString common_;
  int folderFd_ = -1;  // Oxar/OxarXBT, once opened safely
  bool ours_ = false;  // create() made or emptied the file below
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uid_t otherOwner_ = 0;
  bool otherUsers_ = false;  // another user's lock file was found in place
};

}  // namespace hostfw
