#pragma once
// Opening the access rights of a file or folder to every local user.
//
// OpenAccess makes a file readable and writable by everyone (a folder also
// enterable), so files that a server creates in the machine-wide data folder
// stay usable whoever created them. When the caller may not change the mode
// but holds the privilege to change owners, root is made the owner first and
// the mode is set again. Quiet: nothing is reported and nothing undone.
#include "platform/platform_export.h"

namespace plat {

// Non-zero when the last step succeeded.
PLATFORM_API int OpenAccess(const char* path);
// The same steps on the file an open descriptor refers to: whatever has
// taken its name since it was opened (a symbolic link, say) is never touched.
PLATFORM_API int OpenAccessOf(int fd);
// 1 when this process may change the owner of files it does not own.
PLATFORM_API int EnableTakeOwnership();

}  // namespace plat
