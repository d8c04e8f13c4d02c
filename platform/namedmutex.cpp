#include "platform/namedmutex.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace plat {

// The shared-memory object behind one name.
struct NamedMutex::Shared {
  std::uint32_t magic;
  pthread_mutex_t mutex;
};

namespace {

constexpr std::uint32_t kMagic = 0x4F584D58;  // "OXMX"

// Shared-memory object name: a fixed prefix, the namespace, and the mutex
// name with every character outside [A-Za-z0-9] written as _XX.
std::string objectName(const std::string& name) {
  std::string out = "/oxarxbt.";
  if (const char* ns = std::getenv("OXAR_IPC_NAMESPACE"); ns && *ns) {
    out += ns;
    out += '.';
  }
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out.substr(0, 250);
}

void setError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

int NamedMutex::removeNamespace(const std::string& ns) {
  if (ns.empty()) return 0;
  // POSIX shared-memory objects are the files of /dev/shm on Linux.
  const std::string prefix = "oxarxbt." + ns + ".";
  DIR* dir = opendir("/dev/shm");
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
  closedir(dir);
  int removed = 0;
  for (const std::string& n : names)
    if (shm_unlink(("/" + n).c_str()) == 0) ++removed;
  return removed;
}

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string& name, std::string* error) {
  const std::string object = objectName(name);
  const mode_t oldMask = umask(0);
  const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  umask(oldMask);
  if (fd < 0) {
    setError(error, "shm_open " + object);
    return nullptr;
  }
  // Whoever holds the file lock initialises; the others wait for it and
  // then find the mutex ready.
  if (flock(fd, LOCK_EX) != 0) {
    setError(error, "flock " + object);
    close(fd);
    return nullptr;
  }
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  const bool fresh = ok && st.st_size < static_cast<off_t>(sizeof(Shared));
  if (fresh) ok = ftruncate(fd, sizeof(Shared)) == 0;
  void* memory = ok ? mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (memory == MAP_FAILED) {
    setError(error, "mapping " + object);
    flock(fd, LOCK_UN);
    close(fd);
    return nullptr;
  }
  auto* shared = static_cast<Shared*>(memory);
  if (fresh || shared->magic != kMagic) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&shared->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
      errno = rc;
      setError(error, "pthread_mutex_init");
      munmap(memory, sizeof(Shared));
      flock(fd, LOCK_UN);
      close(fd);
      return nullptr;
    }
    shared->magic = kMagic;
  }
  flock(fd, LOCK_UN);
  close(fd);  // the mapping keeps the object
  return std::unique_ptr<NamedMutex>(new NamedMutex(name, shared));
}

NamedMutex::NamedMutex(std::string name, Shared* shared) : name_(std::move(name)), shared_(shared) {}

NamedMutex::~NamedMutex() { munmap(shared_, sizeof(Shared)); }

NamedMutex::Wait NamedMutex::wait(int timeoutMs) {
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_mutex_lock(&shared_->mutex);
  } else if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(&shared_->mutex);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return Wait::Signalled;
    case EOWNERDEAD:
      // The owner died holding it: we own it now; make it usable again.
      pthread_mutex_consistent(&shared_->mutex);
      return Wait::Abandoned;
    case EBUSY:
    case ETIMEDOUT:
      return Wait::TimedOut;
    default:
      return Wait::Failed;
  }
}

bool NamedMutex::release() { return pthread_mutex_unlock(&shared_->mutex) == 0; }

}  // namespace plat
