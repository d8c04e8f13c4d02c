#include "platform/access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// Read and write for everyone; folders also enterable. Special bits kept.
bool openMode(const char* path) {
  struct stat st{};
  if (stat(path, &st) != 0) return false;
  const mode_t everyone = S_ISDIR(st.st_mode) ? 0777 : 0666;
  return chmod(path, (st.st_mode & 07000) | everyone) == 0;
}

// Bit 0 of the effective capability set is CAP_CHOWN.
bool hasChownCapability() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return geteuid() == 0;
  char line[256];
  unsigned long long caps = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "CapEff:", 7) == 0) {
      found = std::sscanf(line + 7, "%llx", &caps) == 1;
      break;
    }
  }
  std::fclose(f);
  return found ? (caps & 1ull) != 0 : geteuid() == 0;
}

}  // namespace

int EnableTakeOwnership() { return hasChownCapability() ? 1 : 0; }

int OpenAccess(const char* path) {
  if (!path) return 0;
  // Open the mode; done when the caller may.
  if (openMode(path)) return 1;
  // Otherwise make root the owner (the group stays), when privileged...
  if (chown(path, 0, static_cast<gid_t>(-1)) != 0) {
    if (!EnableTakeOwnership()) return 0;
    if (chown(path, 0, static_cast<gid_t>(-1)) != 0) return 0;
  }
  // ...and open the mode again.
  return openMode(path) ? 1 : 0;
}

}  // namespace plat
