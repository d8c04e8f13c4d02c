#include "platform/termsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace plat {
namespace {

int pipeFds[2] = {-1, -1};
std::function<void(int)> currentHandler;
// Left alive at exit on purpose: it must not outlive the event dispatcher
// in a static destructor.
QSocketNotifier* notifier = nullptr;

void onSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void onTerminationSignal(std::function<void(int signal)> handler) {
  currentHandler = std::move(handler);
  if (pipeFds[0] < 0) {
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  // The notifier belongs to the calling thread's event loop.
  delete notifier;
  notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char byte = 0;
    while (read(pipeFds[0], &byte, 1) == 1) {
      if (currentHandler) currentHandler(byte);
    }
  });
}

}  // namespace plat
