#pragma once
// Signals turned into calls on an event loop: orderly stop on SIGTERM and
// SIGINT, and any other signal a program answers (SIGUSR1, say).
#include <functional>

#include "platform/platform_export.h"

namespace plat {

// Installs a handler for `signal`; it then runs on the event loop of the
// calling thread (never inside the signal handler) with the signal number.
// A later call for the same signal replaces the handler; an empty handler
// ignores the signal from then on. All handlers run on the thread that
// installed the latest one.
PLATFORM_API void onSignal(int signal, std::function<void(int signal)> handler);

// onSignal for SIGTERM and SIGINT with the same handler.
PLATFORM_API void onTerminationSignal(std::function<void(int signal)> handler);

}  // namespace plat
