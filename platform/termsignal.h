#pragma once
// Orderly stop on SIGTERM and SIGINT.
#include <functional>

#include "platform/platform_export.h"

namespace plat {

// Installs handlers for SIGTERM and SIGINT; `handler` then runs on the
// calling thread's event loop (never inside the signal handler) with the
// signal number. A later call replaces the handler.
PLATFORM_API void onTerminationSignal(std::function<void(int signal)> handler);

}  // namespace plat
