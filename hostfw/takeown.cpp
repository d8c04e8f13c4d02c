#include "hostfw/takeown.h"

#include "platform/access.h"

int CTakeOwn::OpenAccess(const char* path) { return plat::OpenAccess(path); }

int CTakeOwn::OpenAccessOf(int fd) { return plat::OpenAccessOf(fd); }

int CTakeOwn::EnableTakeOwnership() { return plat::EnableTakeOwnership(); }
