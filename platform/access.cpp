#include "platform/access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// The three steps on a file named by path or by an open descriptor.
struct Target {
  const char* path;
  int fd;
  int stat(struct stat* st) const { return path ? ::stat(path, st) : ::fstat(fd, st); }
  int chmod(mode_t mode) const { return path ? ::chmod(path, mode) : ::fchmod(fd, mode); }
  int chownToRoot() const {
    return path ? ::chown(path, 0, static_cast<gid_t>(-1)) : ::fchown(fd, 0, static_cast<gid_t>(-1));
  }
};

// Read and write for everyone; folders also enterable. Special bits kept.
bool openMode(const Target& t) {
  struct stat st{};
  if (t.stat(&st) != 0) return false;
  const mode_t everyone = S_ISDIR(st.st_mode) ? 0777 : 0666;
  return t.chmod((st.st_mode & 07000) | everyone) == 0;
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

int openAccess(const Target& t) {
  // Open the mode; done when the caller may.
  if (openMode(t)) return 1;
  // Otherwise make root the owner (the group stays), when privileged...
  if (t.chownToRoot() != 0) {
    if (!EnableTakeOwnership()) return 0;
    if (t.chownToRoot() != 0) return 0;
  }
  // ...and open the mode again.
  return openMode(t) ? 1 : 0;
}

}  // namespace

int EnableTakeOwnership() { return hasChownCapability() ? 1 : 0; }

int OpenAccess(const char* path) { return path ? openAccess(Target{path, -1}) : 0; }

int OpenAccessOf(int fd) { return fd >= 0 ? openAccess(Target{nullptr, fd}) : 0; }

}  // namespace plat
