#pragma once
// Named mutexes shared by every process of the machine.
//
// A mutex is found by its plain-word name ("Access to usb"); creating one that
// exists opens it. It is recursive for the owning thread (take it n times,
// release it n times). A wait ends in one of three ways: signalled (taken),
// abandoned (taken, but the previous owner thread or process ended while
// holding it, so what it guarded may be half done) or timed out.
//
// Built on a robust, process-shared, recursive POSIX mutex in named shared
// memory. OXAR_IPC_NAMESPACE, when set, keeps one set of names apart from
// another (tests use it so they never meet a running suite).
#include <memory>
#include <string>

#include "platform/platform_export.h"

namespace plat {

class PLATFORM_API NamedMutex {
 public:
  enum class Wait { Signalled, Abandoned, TimedOut, Failed };
  static constexpr int kInfinite = -1;

  // Creates or opens the mutex `name`. Null on failure (error text in *error).
  static std::unique_ptr<NamedMutex> create(const std::string& name, std::string* error = nullptr);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits up to timeoutMs real milliseconds (0: try once, kInfinite: no
  // limit). These waits bound contention and are not time-scaled.
  Wait wait(int timeoutMs);
  // Gives back one level of ownership; false when the caller does not own it.
  bool release();

  const std::string& name() const { return name_; }

  // Removes every mutex of the namespace `ns` (see OXAR_IPC_NAMESPACE) from
  // the machine, for a private world (a test, the simulated main job) that
  // has ended; processes that still hold one keep theirs. Refuses an empty
  // namespace, so the suite's own mutexes are never removed. Gives the
  // number removed.
  static int removeNamespace(const std::string& ns);

 private:
  struct Shared;
  NamedMutex(std::string name, Shared* shared);
  std::string name_;
  Shared* shared_;
};

// True when the wait gave ownership (signalled or abandoned).
inline bool owns(NamedMutex::Wait w) {
  return w == NamedMutex::Wait::Signalled || w == NamedMutex::Wait::Abandoned;
}

}  // namespace plat
