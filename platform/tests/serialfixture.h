#pragma once
// The serial tests' fixture: a temporary map file, a fake sysfs tree and real
// pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/serialmap.h"
#include "platform/serialport.h"

namespace serialtest {

// How long a wait for an event of the line may take before the test gives
// up: far above what any of them needs.
constexpr int kSafetyMs = 10000;
// What the terminal line discipline keeps of a line's input.
constexpr int kLineDisciplineBuffer = 4096;

using plat::SerialDeviceEntry;
using plat::SerialDeviceMap;
using plat::SerialPort;

// Collects qWarning texts while alive.
class WarningCapture {
 public:
  WarningCapture() {
    current_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg) current_->texts << text;
    });
  }
  ~WarningCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList texts;

 private:
  static inline WarningCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

// A pseudo-terminal pair; the slave is what the port opens.
struct Pty {
  int master = -1;
  QString slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) < 0 || ::unlockpt(master) < 0) return;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slave = QString::fromLocal8Bit(::ptsname(master));
  }
  ~Pty() { closeMaster(); }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // Reads from the master until `want` bytes came (or the safety time-out).
  QByteArray readMaster(int want) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < want && timer.elapsed() < kSafetyMs) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, int(kSafetyMs - timer.elapsed())) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
    }
    return got;
  }
  bool masterHasInput() {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
};

// A second descriptor on the pty slave, outside the port: for looking at the
// line settings and waiting for input without sleeping.
struct SlaveView {
  int fd = -1;
  explicit SlaveView(const QString& path) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  ~SlaveView() {
    if (fd >= 0) ::close(fd);
  }
  termios settings() const {
    termios t{};
    ::tcgetattr(fd, &t);
    return t;
  }
  bool waitInput(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  // Fills the line towards the master, which does not read, until it takes
  // nothing more; the count written, -1 on failure. Written data moves on in
  // the background into the master's input until that holds what the line
  // discipline keeps (4095 bytes), and room turns up as it moves, so the line
  // is full when a write finds no room while the master's input is full.
  qint64 fill(int master) const {
    const QByteArray block(4096, 'x');
    qint64 written = 0;
    QElapsedTimer safety;
    safety.start();
    while (safety.elapsed() < kSafetyMs) {
      ssize_t n;
      while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) written += n;
      if (errno != EAGAIN) return -1;
      int waiting = 0;
      if (::ioctl(master, FIONREAD, &waiting) != 0) return -1;
      if (waiting >= kLineDisciplineBuffer - 1) {
        // Nothing moves on any more: one more write tells whether the last
        // bytes before the master filled up made room.
        n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0 && errno == EAGAIN) return written;
        if (n > 0) written += n;
        continue;
      }
      // Room turns up as the written data moves on.
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, 100) < 0 && errno != EINTR) return -1;
    }
    return -1;
  }
};

// Reads from the port until `want` bytes came (or the safety time-out).
inline QByteArray readPort(SerialPort& port, const SlaveView& view, int want) {
  QByteArray got;
  QElapsedTimer timer;
  timer.start();
  while (got.size() < want && timer.elapsed() < kSafetyMs) {
    char buffer[256];
    const int n = port.read(buffer, sizeof buffer);
    if (n < 0) break;
    if (n > 0)
      got.append(buffer, n);
    else
      view.waitInput(int(kSafetyMs - timer.elapsed()));
  }
  return got;
}

// Runs `child` in a forked process; its result (true or false) comes back.
inline bool inChild(const std::function<bool()>& child, pid_t* pid = nullptr) {
  const pid_t p = ::fork();
  if (p == 0) ::_exit(child() ? 0 : 1);
  if (pid) {
    *pid = p;
    return true;
  }
  int status = 0;
  ::waitpid(p, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `work` on a thread of its own and waits for it to return. When it is
// still running after the safety time-out the test fails and `unblock` is
// run, so the thread can be joined.
template <class Work>
auto returnOf(Work work, const std::function<void()>& unblock) -> decltype(work()) {
  std::promise<decltype(work())> done;
  auto result = done.get_future();
  std::thread thread([&] { done.set_value(work()); });
  if (result.wait_for(std::chrono::milliseconds(kSafetyMs)) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << kSafetyMs << " ms";
    unblock();
  }
  thread.join();
  return result.get();
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : kEnv) saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    mapPath = dir.filePath("cfg/OXAR/serialcomm.map");
    qputenv("OXAR_SERIAL_MAP", QFile::encodeName(mapPath));
    // An empty sysfs: no real devices unless a test builds some.
    sysRoot = dir.filePath("sys");
    ASSERT_TRUE(QDir().mkpath(sysRoot));
    qputenv("OXAR_SYSFS_ROOT", QFile::encodeName(sysRoot));
  }
  void TearDown() override {
    for (const Saved& s : saved) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }

  void writeMap(const QByteArray& text) {
    QDir().mkpath(QFileInfo(mapPath).absolutePath());
    QFile file(mapPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  QByteArray mapText() {
    QFile file(mapPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A tty in the fake sysfs; a null type: no type file.
  void addTty(const QString& name, bool device = true, const QByteArray& type = {}) {
    const QString ttyDir = sysRoot + "/class/tty/" + name;
    ASSERT_TRUE(QDir().mkpath(ttyDir));
    if (device) {
      const QString target = sysRoot + "/devices/" + name;
      ASSERT_TRUE(QDir().mkpath(target));
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(ttyDir + "/device").constData()), 0);
    }
    if (!type.isNull()) {
      QFile file(ttyDir + "/type");
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(type);
    }
  }
  void buildSysfs() {
    addTty("ttyS0", true, "4\n");
    addTty("ttyS1", true, "0\n");  // no UART behind it
    addTty("ttyS2", true, "4\n");
    addTty("ttyS3");  // no type file
    addTty("ttyS10", true, " 4\n");
    addTty("ttyS40", true, "4\n");
    addTty("ttyUSB1");
    addTty("ttyUSB0");
    addTty("ttyUSB31");
    addTty("ttyUSB32");
    addTty("ttyACM0");
    addTty("ttyXR0");
    addTty("ttyAMA0");
    addTty("tty0", false);  // virtual consoles have no device link
    addTty("console", false);
  }

  void addEntry(const SerialDeviceEntry& e) {
    QString error;
    ASSERT_TRUE(SerialDeviceMap::add(e, &error)) << error.toStdString();
  }

  static constexpr const char* kEnv[] = {"OXAR_SERIAL_MAP", "OXAR_SYSFS_ROOT", "XDG_CONFIG_HOME", "HOME"};
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved;
  QTemporaryDir dir;
  QString mapPath;
  QString sysRoot;
};

inline std::string show(const std::vector<SerialDeviceEntry>& entries) {
  std::string text;
  for (const SerialDeviceEntry& e : entries)
    text += (e.valueName + " " + e.portName + " " + e.devicePath + "\n").toStdString();
  return text;
}

}  // namespace serialtest
