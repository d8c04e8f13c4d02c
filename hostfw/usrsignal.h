#pragma once
// SIGUSR1 turned into a call on the calling thread's event loop.
#include <functional>

namespace hostfw {

// Installs the handler; `handler` then runs on the event loop of the calling
// thread, never inside the signal handler. A later call replaces it.
void OnUserSignal(std::function<void()> handler);

}  // namespace hostfw
