#include "platform/display.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/version.h"

namespace plat {
namespace {

// Connects `fd` (non-blocking) and waits at most `ms` for the outcome.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, int ms) {
  if (::connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EAGAIN) return false;
  pollfd done{fd, POLLOUT, 0};
  if (::poll(&done, 1, ms) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// A Unix socket by path; `abstractName` puts the path in the abstract
// namespace (where X servers on Linux listen as well).
bool unixAnswers(const QByteArray& path, bool abstractName, int ms) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstractName ? 1 : 0;
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             static_cast<std::size_t>(path.size()) + (abstractName ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool answers = connectWithin(fd, reinterpret_cast<const sockaddr*>(&address), length, ms);
  ::close(fd);
  return answers;
}

bool tcpAnswers(const QByteArray& host, int port, int ms) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return false;
  bool answers = false;
  for (addrinfo* a = found; a && !answers; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    answers = connectWithin(fd, a->ai_addr, a->ai_addrlen, ms);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return answers;
}

// DISPLAY: "[protocol/][host]:number[.screen]", or a socket's path.
bool xServerAnswers(const QByteArray& display, int ms) {
  if (display.startsWith('/')) {
    // A socket's path, possibly followed by ".screen" after the name.
    if (unixAnswers(display, false, ms)) return true;
    const qsizetype dot = display.lastIndexOf('.');
    return dot > 0 && unixAnswers(display.left(dot), false, ms);
  }
  QByteArray address = display;
  QByteArray protocol;
  if (const qsizetype slash = address.indexOf('/'); slash >= 0) {
    protocol = address.left(slash);
    address = address.mid(slash + 1);
  }
  const qsizetype colon = address.lastIndexOf(':');
  if (colon < 0) return false;
  QByteArray host = address.left(colon);
  QByteArray number = address.mid(colon + 1);
  if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
  bool ok = false;
  const int n = number.toInt(&ok);
  if (!ok || n < 0) return false;
  if (host.endsWith(':')) host.chop(1);  // "host::n" (DECnet) is not served; read as the host
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  if (host.isEmpty() || host == "unix" || protocol == "unix") {
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
    return unixAnswers(path, true, ms) || unixAnswers(path, false, ms);
  }
  return tcpAnswers(host, 6000 + n, ms);
}

// WAYLAND_DISPLAY: a name in XDG_RUNTIME_DIR, or an absolute path.
bool waylandAnswers(const QByteArray& name, int ms) {
  if (name.startsWith('/')) return unixAnswers(name, false, ms);
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && unixAnswers(runtime + '/' + name, false, ms);
}

}  // namespace

DisplayCheck checkDisplay(int ms) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const QByteArray x = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  // The first platform Qt would try ("wayland;xcb" tries both in turn).
  const bool askX = platform.isEmpty() || platform.contains("xcb");
  const bool askWayland = platform.isEmpty() || platform.contains("wayland");
  DisplayCheck check;
  if (!platform.isEmpty() && !askX && !askWayland) {
    // offscreen, minimal, vnc, eglfs...: no display server to ask.
    check.state = DisplayState::Answers;
    check.name = QStringLiteral("QT_QPA_PLATFORM=%1").arg(QString::fromLocal8Bit(platform));
    return check;
  }
  const bool named = (askX && !x.isEmpty()) || (askWayland && !wayland.isEmpty());
  if (!named) return check;
  if (askWayland && !wayland.isEmpty()) {
    check.name = QStringLiteral("WAYLAND_DISPLAY=%1").arg(QString::fromLocal8Bit(wayland));
    if (waylandAnswers(wayland, ms)) {
      check.state = DisplayState::Answers;
      return check;
    }
  }
  if (askX && !x.isEmpty()) {
    check.name = QStringLiteral("DISPLAY=%1").arg(QString::fromLocal8Bit(x));
    if (xServerAnswers(x, ms)) {
      check.state = DisplayState::Answers;
      return check;
    }
  }
  check.state = DisplayState::Unreachable;
  return check;
}

QString displayMissing(int ms) {
  const DisplayCheck display = checkDisplay(ms);
  switch (display.state) {
    case DisplayState::Answers: return {};
    case DisplayState::None: return QStringLiteral("no display is set (DISPLAY, WAYLAND_DISPLAY)");
    case DisplayState::Unreachable: break;
  }
  return display.name + QStringLiteral(" does not answer");
}

int startWindowProgram(int argc, char** argv, const char* program, const char* usage) {
  const auto asked = [&](const char* option) {
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], option) == 0) return true;
    return false;
  };
  if (asked("--help") || asked("-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (asked("--version")) {
    std::printf("%s\n", qPrintable(VersionLine(QString::fromLatin1(program))));
    return 0;
  }
  // Qt ends the process (abort) on a display that does not answer: look first.
  if (const QString missing = displayMissing(); !missing.isEmpty()) {
    std::fprintf(stderr, "%s: %s; %s needs a display\n", program, qPrintable(missing), program);
    return 1;
  }
  return -1;
}

}  // namespace plat
