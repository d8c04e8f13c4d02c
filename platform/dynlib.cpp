#include "platform/dynlib.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

namespace plat {
namespace {

thread_local std::string lastError;

std::string readProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string p(path);
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// The running program does not move, so its folder is read once.
const std::string& programDirectory() {
  static const std::string dir = readProgramDirectory();
  return dir;
}

// The folder of this library (libplatform.so). Installed, the suite's
// libraries sit beside it in the private lib/oxarxbt/, wherever the program
// is. Looked for by name rather than left to dlopen's use of the caller's
// run path: an interposed dlopen (the address sanitizer's) makes itself
// the caller, and its run path names nothing of ours.
std::string readLibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&readLibraryDirectory), &info) == 0 || !info.dli_fname) return {};
  const std::string p(info.dli_fname);
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

const std::string& libraryDirectory() {
  static const std::string dir = readLibraryDirectory();
  return dir;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The places a name is looked for, in order. The last one is the bare file
// name, which the system's ordinary search resolves.
std::vector<std::string> candidates(const char* name) {
  const std::string given(name ? name : "");
  if (given.find('/') != std::string::npos) return {given};
  const std::string file = endsWith(given, ".so") ? given : libraryFileName(given);
  std::vector<std::string> out;
  const std::string dir = programDirectory();
  if (!dir.empty()) {
    out.push_back(dir + "/" + file);
    out.push_back(dir + "/../lib/" + file);
  }
  const std::string own = libraryDirectory();
  if (!own.empty() && own != dir) out.push_back(own + "/" + file);
  out.push_back(file);
  return out;
}

void noteDlError(const std::string& prefix) {
  const char* e = dlerror();
  lastError = prefix + (e ? e : "unknown error");
}

}  // namespace

std::string libraryFileName(std::string_view suiteName) {
  std::string base(suiteName);
  std::string lower = base;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (endsWith(lower, ".dll")) lower.resize(lower.size() - 4);
  return "lib" + lower + ".so";
}

LibHandle loadLibrary(const char* name) {
  if (!name || !*name) {
    lastError = "no library name";
    return nullptr;
  }
  std::string errors;
  for (const auto& path : candidates(name)) {
    // A path with a folder is only tried when the file is there, so that
    // the error text names the real failure, not every missing candidate.
    if (path.find('/') != std::string::npos && access(path.c_str(), F_OK) != 0) continue;
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    const char* e = dlerror();
    errors += std::string(errors.empty() ? "" : "; ") + (e ? e : path);
  }
  lastError = errors.empty() ? std::string("cannot find ") + name : errors;
  return nullptr;
}

LibHandle findLoadedLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  for (const auto& path : candidates(name)) {
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(h);  // NOLOAD took a reference; give it back
      return h;
    }
  }
  lastError = std::string(name) + " is not loaded";
  return nullptr;
}

void* getProcAddress(LibHandle lib, const char* symbol) {
  if (!lib || !symbol) {
    lastError = "no library or no symbol name";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(lib, symbol);
  if (!address) noteDlError(std::string(symbol) + ": ");
  return address;
}

bool freeLibrary(LibHandle lib) {
  if (!lib) return false;
  if (dlclose(lib) != 0) {
    noteDlError("dlclose: ");
    return false;
  }
  return true;
}

void unloadLibraryCompletely(LibHandle lib) {
  if (!lib) return;
  link_map* map = nullptr;
  if (dlinfo(lib, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return;
  const std::string path = map->l_name;
  // Each NOLOAD open proves a reference is left (and takes one more); give
  // back both. Bounded, in case the library was made undeletable.
  for (int i = 0; i < 100000; ++i) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return;
    dlclose(h);
    dlclose(h);
  }
}

std::string lastLibraryError() { return lastError; }

}  // namespace plat
