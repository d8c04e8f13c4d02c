// Serial ports on termios.
//
// The device is opened non-blocking and made exclusive with flock, which
// holds against every other SerialPort, in this process (each open is its own
// open file description) or another, and goes away with the descriptor. Open
// puts the line into binary mode (no echo, no line editing, no character
// translation) while keeping its speed and framing, so a port that is never
// configured still passes bytes unchanged.
//
// Reads return at once with whatever has arrived (VMIN 0, VTIME 0 and
// O_NONBLOCK). A device that went away shows as a hang-up: after a USB
// serial device is unplugged, or the master side of a pseudo-terminal is
// closed, the kernel hangs the terminal up and a read returns end of file
// with POLLHUP set; that, like EIO, is a failed read (-1).
//
// Writes are bounded by 1000 ms plus 100 ms per byte of real time: write what
// the driver takes, wait for room with poll, give up when the bound passes.
#include "platform/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/serialmap.h"

namespace plat {
namespace {

constexpr qint64 kWriteSliceMs = 100;

struct Speed {
  int baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Two-digit short forms of the classic speeds in a line definition ("96,N,8,1").
constexpr Speed kShortSpeeds[] = {
    {11, B110}, {15, B150}, {30, B300}, {60, B600}, {12, B1200}, {24, B2400}, {48, B4800}, {96, B9600}, {19, B19200},
};

struct LineSettings {
  speed_t speed;
  tcflag_t cflag;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
};

// Parses "<speed>,<parity>,<data bits>,<stop bits>": a speed of the table
// above or its two-digit short form; parity N, E, O, M or S (any case); 5 to
// 8 data bits; 1, 1.5 or 2 stop bits, where 1.5 goes only with 5 data bits
// and 2 only with 6 to 8 (at 5 data bits a UART's two-stop-bit setting sends
// 1.5). Blanks around the fields are allowed.
bool parseDefinition(const QString& definition, LineSettings* out, QString* error) {
  const QStringList fields = definition.split(u',');
  if (fields.size() != 4) {
    *error = QStringLiteral("line definition \"%1\" is not <speed>,<parity>,<data bits>,<stop bits>").arg(definition);
    return false;
  }
  const QString speedText = fields[0].trimmed();
  const QString parity = fields[1].trimmed().toUpper();
  const QString data = fields[2].trimmed();
  const QString stop = fields[3].trimmed();

  const bool digits = !speedText.isEmpty() && speedText.size() <= 9 &&
                      std::all_of(speedText.begin(), speedText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!digits) {
    *error = QStringLiteral("bad speed \"%1\"").arg(speedText);
    return false;
  }
  const int baud = speedText.toInt();
  const Speed* found = nullptr;
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) found = &s;
  if (!found && speedText.size() == 2)
    for (const Speed& s : kShortSpeeds)
      if (s.baud == baud) found = &s;
  if (!found) {
    *error = QStringLiteral("speed %1 is not supported").arg(speedText);
    return false;
  }

  tcflag_t cflag = 0;
  if (parity == u"N")
    cflag = 0;
  else if (parity == u"E")
    cflag = PARENB;
  else if (parity == u"O")
    cflag = PARENB | PARODD;
  else if (parity == u"M")
    cflag = PARENB | CMSPAR | PARODD;
  else if (parity == u"S")
    cflag = PARENB | CMSPAR;
  else {
    *error = QStringLiteral("bad parity \"%1\" (N, E, O, M or S)").arg(fields[1].trimmed());
    return false;
  }

  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (data.size() != 1 || data[0] < u'5' || data[0] > u'8') {
    *error = QStringLiteral("bad data bits \"%1\" (5 to 8)").arg(data);
    return false;
  }
  const int dataBits = data[0].unicode() - u'0';
  cflag |= kSizes[dataBits - 5];

  if (stop == u"1") {
  } else if (stop == u"1.5" && dataBits == 5) {
    cflag |= CSTOPB;
  } else if (stop == u"2" && dataBits > 5) {
    cflag |= CSTOPB;
  } else {
    *error = QStringLiteral("stop bits \"%1\" do not go with %2 data bits").arg(stop, QString::number(dataBits));
    return false;
  }
  out->speed = found->code;
  out->cflag = cflag;
  return true;
}

}  // namespace

SerialPort::~SerialPort() {
  if (isOpen()) close();
}

bool SerialPort::open(const QString& portName) {
  if (isOpen()) {
    error_ = QStringLiteral("%1 is already open on this object").arg(portName_);
    return false;
  }
  const std::optional<SerialDeviceEntry> entry = SerialDeviceMap::find(portName);
  if (!entry) {
    error_ = QStringLiteral("%1 is not in the serial device map").arg(portName);
    return false;
  }
  const QByteArray path = QFile::encodeName(entry->devicePath);
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = QStringLiteral("%1: cannot open %2: %3").arg(entry->portName, entry->devicePath, qt_error_string(errno));
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
    const int err = errno;
    error_ =
        err == EWOULDBLOCK
            ? QStringLiteral("%1: %2 is in use").arg(entry->portName, entry->devicePath)
            : QStringLiteral("%1: cannot lock %2: %3").arg(entry->portName, entry->devicePath, qt_error_string(err));
    ::close(fd);
    return false;
  }
  termios t;
  if (::tcgetattr(fd, &t) < 0) {
    error_ = QStringLiteral("%1: %2 is not a serial device: %3")
                 .arg(entry->portName, entry->devicePath, qt_error_string(errno));
    ::close(fd);
    return false;
  }
  // Binary mode, speed and framing unchanged.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) < 0) {
    error_ = QStringLiteral("%1: %2 refuses its settings: %3")
                 .arg(entry->portName, entry->devicePath, qt_error_string(errno));
    ::close(fd);
    return false;
  }
  fd_ = fd;
  portName_ = entry->portName;
  portNumber_ = portName_.mid(3).toInt();
  error_.clear();
  return true;
}

bool SerialPort::configure(const QString& definition) {
  if (!isOpen()) {
    error_ = QStringLiteral("configure: port not open");
    return false;
  }
  LineSettings line;
  QString parseError;
  if (!parseDefinition(definition, &line, &parseError)) {
    error_ = QStringLiteral("%1: %2").arg(portName_, parseError);
    return false;
  }
  termios t;
  if (::tcgetattr(fd_, &t) < 0) {
    error_ = QStringLiteral("%1: cannot read settings: %2").arg(portName_, qt_error_string(errno));
    return false;
  }
  ::cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= line.cflag | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = 2;
  t.c_cc[VSTOP] = 3;
  ::cfsetispeed(&t, line.speed);
  ::cfsetospeed(&t, line.speed);
  if (::tcsetattr(fd_, TCSANOW, &t) < 0) {
    error_ = QStringLiteral("%1: settings \"%2\" refused: %3").arg(portName_, definition, qt_error_string(errno));
    return false;
  }
  // tcsetattr succeeds when any part was applied; a driver that cannot do the
  // speed keeps its old one.
  termios applied;
  if (::tcgetattr(fd_, &applied) < 0 || ::cfgetospeed(&applied) != line.speed) {
    error_ = QStringLiteral("%1: the device refused the speed of \"%2\"").arg(portName_, definition);
    return false;
  }
  // DTR and RTS low, as with every kind of flow control off. A
  // pseudo-terminal has no modem lines; that is not a failure.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIC, &lines);
  error_.clear();
  return true;
}

bool SerialPort::configure(int baud) { return configure(QString::asprintf("%d,N,8,1", baud)); }

bool SerialPort::purgeOutput() {
  if (!isOpen()) {
    error_ = QStringLiteral("purge: port not open");
    return false;
  }
  if (::tcflush(fd_, TCOFLUSH) < 0) {
    error_ = QStringLiteral("%1: cannot discard output: %2").arg(portName_, qt_error_string(errno));
    return false;
  }
  return true;
}

int SerialPort::read(char* buffer, int max) {
  if (!isOpen()) {
    error_ = QStringLiteral("read: port not open");
    return -1;
  }
  if (max <= 0) return 0;
  if (!buffer) {
    error_ = QStringLiteral("read: no buffer");
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size_t(max));
    if (n > 0) return int(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = QStringLiteral("%1: read failed: %2").arg(portName_, qt_error_string(errno));
      return -1;
    }
    break;
  }
  // Nothing to read: still there, or hung up?
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    error_ = QStringLiteral("%1: the device hung up").arg(portName_);
    return -1;
  }
  return 0;
}

bool SerialPort::write(const char* data, int count) {
  if (!isOpen()) {
    error_ = QStringLiteral("write: port not open");
    return false;
  }
  if (count < 0 || (count > 0 && !data)) {
    error_ = QStringLiteral("write: bad buffer");
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000 + 100 * qint64(count));
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, size_t(count - done));
    if (n > 0) {
      done += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const QString reason = qt_error_string(errno);
      error_ =
          QStringLiteral("%1: write failed after %2 of %3 bytes: %4").arg(portName_).arg(done).arg(count).arg(reason);
      return false;
    }
    // No room: wait for some, within the bound. The wait is cut into short
    // slices because not every driver wakes a waiting writer when room comes
    // back (a pseudo-terminal does not when it moves buffered data on).
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      error_ = QStringLiteral("%1: write timed out after %2 of %3 bytes").arg(portName_).arg(done).arg(count);
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int rc = ::poll(&p, 1, int(std::min<qint64>(left, kWriteSliceMs)));
    if (rc < 0 && errno != EINTR) {
      error_ = QStringLiteral("%1: write failed: %2").arg(portName_, qt_error_string(errno));
      return false;
    }
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      error_ = QStringLiteral("%1: the device hung up after %2 of %3 bytes").arg(portName_).arg(done).arg(count);
      return false;
    }
  }
  return true;
}

bool SerialPort::close() {
  if (!isOpen()) {
    error_ = QStringLiteral("close: port not open");
    return false;
  }
  // The descriptor (and with it the lock) is gone even when close reports an
  // error, so the port counts as closed either way.
  const int rc = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  portNumber_ = -1;
  if (rc < 0 && err != EINTR) {
    error_ = QStringLiteral("%1: close failed: %2").arg(portName_, qt_error_string(err));
    return false;
  }
  return true;
}

}  // namespace plat
