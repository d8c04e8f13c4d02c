#include "hostfw/usrsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace hostfw {
namespace {

int pipeFds[2] = {-1, -1};
std::function<void()> currentHandler;
// Kept to the end of the process: it must not outlive the event dispatcher
// in a static destructor.
QSocketNotifier* notifier = nullptr;

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void OnUserSignal(std::function<void()> handler) {
  currentHandler = std::move(handler);
  if (pipeFds[0] < 0) {
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
  }
  delete notifier;
  notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    bool seen = false;
    while (read(pipeFds[0], &byte, 1) == 1) seen = true;
    if (seen && currentHandler) currentHandler();
  });
}

}  // namespace hostfw
