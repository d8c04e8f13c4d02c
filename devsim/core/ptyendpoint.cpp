/*
 * Runs a serial device on a pseudo-terminal: openPty creates the pair and its notifiers,
 * registerEntry publishes the slave path in the serial device map, and unplug and replug undo and
 * redo both. Input goes from the read notifier through readMaster to received; output collects in
 * pending_ and drains through flushPending, which arms the write notifier only while a backlog
 * remains. plugged() is just whether the master is open, so closePty is what ends a plug.
 */
#include "core/ptyendpoint.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/serialmap.h"

namespace devsim {
namespace {

// Output waiting for a reader is bounded: a real line simply loses what
// nobody receives.
constexpr qsizetype kMaxPending = 64 * 1024;

struct SpeedCode {
  speed_t code;
  int baud;
};
constexpr SpeedCode kSpeeds[] = {
    {B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},   {B19200, 19200}, {B38400, 38400}, {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}};

// An unlisted speed falls back to 19200: 14400 opens the line at B19200.
speed_t speedCode(int baud) {
  for (const auto& s : kSpeeds)
    if (s.baud == baud) return s.code;
  return B19200;
}

int speedBaud(speed_t code) {
  for (const auto& s : kSpeeds)
    if (s.code == code) return s.baud;
  return 0;
}

// Counts up from 0 past every value name already in the map; USB numbers are padded to three
// digits (k=7 gives USBSER007), serial ones are not (Serial7).
QString chooseValueName(bool usb) {
  QSet<QString> taken;
  for (const auto& e : plat::SerialDeviceMap::entries()) taken.insert(e.valueName);
  for (int k = 0;; ++k) {
    const QString name = usb ? QString("\\Device\\USBSER%1").arg(k, 3, 10, QChar('0'))
                             : QString("\\Device\\Serial%1").arg(k);
    if (!taken.contains(name)) return name;
  }
}

}  // namespace

PtyEndpoint::PtyEndpoint(PtySettings settings, QObject* parent)
    : Endpoint(parent), settings_(std::move(settings)) {}

PtyEndpoint::~PtyEndpoint() {
  if (plugged()) unplug();
}

bool PtyEndpoint::openPty(QString* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (error) *error = QString("cannot create a pseudo-terminal: %1").arg(strerror(errno));
    closePty();
    return false;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) != 0) {
    if (error) *error = "cannot name the pseudo-terminal";
    closePty();
    return false;
  }
  path_ = QString::fromLocal8Bit(name);
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
    if (error) *error = QString("cannot open %1: %2").arg(path_, strerror(errno));
    closePty();
    return false;
  }
  // Raw mode passes bytes unchanged both ways; the settings belong to the terminal, not the
  // descriptor, so lineSpeed later reads through this descriptor whatever speed the suite sets.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, speedCode(settings_.baud));
  cfsetospeed(&tio, speedCode(settings_.baud));
  tcsetattr(slave_, TCSANOW, &tio);

  readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, &PtyEndpoint::readMaster);
  writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
  // Armed only by flushPending when a backlog remains; left on, it would fire whenever the master
  // is writable.
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyEndpoint::flushPending);
  return true;
}

void PtyEndpoint::closePty() {
  delete readNotifier_;
  readNotifier_ = nullptr;
  delete writeNotifier_;
  writeNotifier_ = nullptr;
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
  // Dropping pending_ keeps output queued before an unplug from reaching the suite after a replug.
  pending_.clear();
}

bool PtyEndpoint::registerEntry(bool chooseNames, QString* error) {
  // A chosen value name is written back into settings_, so a replug reuses it.
  if (settings_.valueName.isEmpty()) settings_.valueName = chooseValueName(settings_.usb);
  if (!chooseNames) {
    QString why;
    if (plat::SerialDeviceMap::add({settings_.valueName, settings_.portName, path_}, &why)) return true;
    if (error) *error = QString("cannot register %1: %2").arg(settings_.portName, why);
    return false;
  }
  // Another simulator may take the same free number between the look-up and
  // the addition; the map refuses the second, so try the next one.
  QString why;
  for (int attempt = 0; attempt < 32; ++attempt) {
    // The chosen COM name is stored on success, so later replugs, which pass false, register under
    // it again.
    const int n = plat::SerialDeviceMap::freePortNumber(settings_.firstPort);
    const QString port = QString("COM%1").arg(n);
    if (plat::SerialDeviceMap::add({settings_.valueName, port, path_}, &why)) {
      settings_.portName = port;
      return true;
    }
  }
  if (error) *error = QString("cannot register a port in the serial device map: %1").arg(why);
  return false;
}

bool PtyEndpoint::start(QString* error) {
  // COM and a number without a leading zero: COM3 and COM12 pass, COM0 and COM03 fail.
  if (!settings_.portName.isEmpty() &&
      !QRegularExpression("^COM[1-9][0-9]*$").match(settings_.portName).hasMatch()) {
    if (error) *error = QString("%1 is not a port name of the form COM<n>").arg(settings_.portName);
    return false;
  }
  const bool choose = settings_.portName.isEmpty();
  if (!openPty(error)) return false;
  if (!registerEntry(choose, error)) {
    closePty();
    return false;
  }
  return true;
}

void PtyEndpoint::unplug() {
  if (!plugged()) return;
  plat::SerialDeviceMap::remove(settings_.portName, path_);
  closePty();
}

bool PtyEndpoint::replug(QString* error) {
  if (plugged()) return true;
  if (!openPty(error)) return false;
  if (!registerEntry(false, error)) {
    closePty();
    return false;
  }
  return true;
}

QString PtyEndpoint::where() const {
  return QString("port=%1 device=%2 value=%3")
      .arg(settings_.portName, plugged() ? path_ : QString("none"), settings_.valueName);
}

int PtyEndpoint::lineSpeed() const {
  termios tio{};
  if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) return 0;
  return speedBaud(cfgetospeed(&tio));
}

qint64 PtyEndpoint::unread() const {
  int queued = 0;
  // FIONREAD on the slave counts bytes waiting in the terminal for the suite; pending_ is added on
  // top.
  if (slave_ < 0 || ioctl(slave_, FIONREAD, &queued) != 0) queued = 0;
  return queued + pending_.size();
}

void PtyEndpoint::readMaster() {
  char buffer[4096];
  QByteArray got;
  // Drains all that is available in one activation and emits it as a single received block.
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Cannot happen while our own slave descriptor is open; never spin.
      readNotifier_->setEnabled(false);
      emit remark(QString("pseudo-terminal read failed: %1").arg(strerror(errno)));
    }
    break;
  }
  if (!got.isEmpty()) emit received(got);
}

void PtyEndpoint::send(const QByteArray& bytes) {
  if (!plugged() || bytes.isEmpty()) return;
  pending_ += bytes;
  // Keeps the newest bytes: 60 KiB pending plus an 8 KiB send is 68 KiB, so the oldest 4096 bytes
  // go.
  if (pending_.size() > kMaxPending) {
    const qsizetype lost = pending_.size() - kMaxPending;
    pending_.remove(0, lost);
    emit remark(QString("nobody reads the port: %1 bytes lost").arg(lost));
  }
  flushPending();
}

void PtyEndpoint::flushPending() {
  while (!pending_.isEmpty()) {
    // Partial writes remove only the written prefix; the loop retries until the terminal's buffer
    // is full (EAGAIN).
    const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
    if (n > 0) {
      pending_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Any other error discards the backlog instead of retrying it.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending_.clear();
    break;
  }
  // Armed exactly when bytes remain, so the next writable signal resumes this loop.
  writeNotifier_->setEnabled(!pending_.isEmpty());
}

}  // namespace devsim
