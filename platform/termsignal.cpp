#include "platform/termsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

namespace plat {
namespace {

// The signal handler only writes the signal's number into a pipe; the
// notifier reads it on the event loop and calls the handler there.
int pipeFds[2] = {-1, -1};
std::array<std::function<void(int)>, 65> handlers;
std::array<bool, 65> installed{};
// Left alive at exit on purpose: it must not outlive the event dispatcher
// in a static destructor.
QSocketNotifier* notifier = nullptr;

void onRawSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void onSignal(int signal, std::function<void(int signal)> handler) {
  if (signal <= 0 || signal >= static_cast<int>(handlers.size())) return;
  if (pipeFds[0] < 0 && pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  handlers[static_cast<size_t>(signal)] = std::move(handler);
  if (!installed[static_cast<size_t>(signal)]) {
    struct sigaction sa{};
    sa.sa_handler = onRawSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signal, &sa, nullptr);
    installed[static_cast<size_t>(signal)] = true;
  }
  // The notifier belongs to the calling thread's event loop.
  delete notifier;
  notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    unsigned char byte = 0;
    while (read(pipeFds[0], &byte, 1) == 1) {
      if (byte < handlers.size() && handlers[byte]) handlers[byte](byte);
    }
  });
}

void onTerminationSignal(std::function<void(int signal)> handler) {
  onSignal(SIGTERM, handler);
  onSignal(SIGINT, std::move(handler));
}

}  // namespace plat
