// A second process for the platform tests.
//   platform_peer hold <mutex> <ms>      take the mutex, say "held", keep it ms, release, say "released"
//   platform_peer die <mutex>            take the mutex, say "held", exit without releasing
//   platform_peer try <mutex> <ms>       wait up to ms; print signalled|abandoned|timedout|failed
//   platform_peer getdword <key> <value> print the DWORD or "missing"
//   platform_peer setstring <key> <value> <text>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/namedmutex.h"
#include "platform/settings.h"

static void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string verb = argv[1];
  if (verb == "getdword" && argc == 4) {
    std::uint32_t v = 0;
    if (plat::Registry::readDword(argv[2], argv[3], &v)) std::printf("%u\n", v);
    else say("missing");
    return 0;
  }
  if (verb == "setstring" && argc == 5) return plat::Registry::writeString(argv[2], argv[3], argv[4]) ? 0 : 1;
  auto mutex = plat::NamedMutex::create(argv[2]);
  if (!mutex) return 3;
  if (verb == "hold" && argc == 4) {
    if (!plat::owns(mutex->wait(plat::NamedMutex::kInfinite))) return 4;
    say("held");
    timespec t{std::atoi(argv[3]) / 1000, (std::atoi(argv[3]) % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    mutex->release();
    say("released");
    return 0;
  }
  if (verb == "die") {
    if (!plat::owns(mutex->wait(plat::NamedMutex::kInfinite))) return 4;
    say("held");
    std::_Exit(0);
  }
  if (verb == "try" && argc == 4) {
    switch (mutex->wait(std::atoi(argv[3]))) {
      case plat::NamedMutex::Wait::Signalled: say("signalled"); mutex->release(); break;
      case plat::NamedMutex::Wait::Abandoned: say("abandoned"); mutex->release(); break;
      case plat::NamedMutex::Wait::TimedOut: say("timedout"); break;
      case plat::NamedMutex::Wait::Failed: say("failed"); break;
    }
    return 0;
  }
  return 2;
}
