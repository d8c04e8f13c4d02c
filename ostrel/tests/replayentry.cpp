// The scripted stand-in of an entry library, for the replay tests: the
// entry libraries' C interface (grellin/grellin.h) over hooks that the test
// binds to a recorded exchange (oxartest::ScriptedExchange).
//
// Built with the shared-object name of the USB entry library, so a test
// that loads it by its path before ostrel asks for "Grellin.dll" has ostrel
// find it loaded and talk to it as to the real one; nothing in ostrel
// changes. Calls come from the host's thread and ostrel's device worker,
// always under ostrel's device mutex, so the hooks are never run at once.
#include <cstring>

#include "grellin/grellin.h"

extern "C" {

// What the test binds: read gives up to max bytes the recorder sent (their
// count), write takes what ostrel wrote (false when it is not the recorded
// exchange).
struct ReplayEntryHooks {
  int (*read)(char* buffer, int max);
  bool (*write)(const char* bytes, int count);
};

namespace {
ReplayEntryHooks hooks{nullptr, nullptr};
int open = 0;
}  // namespace

GRELLIN_API void ReplayEntryBind(const ReplayEntryHooks* bound) {
  hooks = bound ? *bound : ReplayEntryHooks{nullptr, nullptr};
  open = 0;
}

GRELLIN_API int AttentionRequired = 7;

GRELLIN_API int IsPelio(void) { return open ? 1 : -1; }

GRELLIN_API int OpenPelio(void) {
  open = hooks.read ? 1 : 0;
  return IsPelio();
}

GRELLIN_API int ClosePelio(void) {
  const int was = open;
  open = 0;
  return was;
}

GRELLIN_API int ReadFromXBT(char* buf, int* len) {
  const int max = *len < 0 ? 0 : (*len > GRELLIN_MAX_READ ? GRELLIN_MAX_READ : *len);
  *len = 0;
  buf[0] = '\0';
  if (!open || !hooks.read) return -1;
  *len = hooks.read(buf, max);
  buf[*len] = '\0';
  return 0;
}

GRELLIN_API int WriteToXBT(const char* buf, int* len) {
  if (!open || !hooks.write) return -1;
  int n = 0;
  const int max = *len > GRELLIN_MAX_WRITE ? GRELLIN_MAX_WRITE : *len;
  while (n < max && buf[n] != '\0') ++n;
  return hooks.write(buf, n) ? 0 : -1;
}

GRELLIN_API int IPSetFind(char*) { return -1; }
GRELLIN_API int IPGetCurrent(char* out) {
  out[0] = '\0';
  return -1;
}

}  // extern "C"
