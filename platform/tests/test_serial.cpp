// Serial device map and serial ports, against a temporary map file, a fake
// sysfs tree and real pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/serialmap.h"
#include "platform/serialport.h"

using plat::SerialDeviceEntry;
using plat::SerialDeviceMap;
using plat::SerialPort;

namespace {

// Collects qWarning texts while alive.
class WarningCapture {
 public:
  // Sets `current_` before installing the handler because the lambda has no captures, so it can
  // only reach this object through the static. The handler it replaces is kept for the destructor.
  // Only warning texts are recorded, and while a capture is alive no message of any type reaches
  // the replaced handler.
  WarningCapture() {
    current_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg) current_->texts << text;
    });
  }
  // Puts back the handler that was active when this capture was made, so messages after the
  // capture's scope go where they went before.
  ~WarningCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList texts;

 private:
  // The capture the handler appends to. A lambda converted to a plain `QtMessageHandler` function
  // pointer cannot capture, hence a static.
  static inline WarningCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

// A pseudo-terminal pair; the slave is what the port opens.
struct Pty {
  // Master side descriptor; -1 if `posix_openpt` failed or after `closeMaster`. The fixture
  // asserts it is not negative before any test uses it.
  int master = -1;
  QString slave;
  Pty() {
    // `grantpt` and `unlockpt` must succeed before the slave can be opened. If any step fails,
    // `slave` stays empty.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) < 0 || ::unlockpt(master) < 0) return;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave path the map entry points the port at, so `SerialPort::open` ends up on this
    // pseudo-terminal.
    slave = QString::fromLocal8Bit(::ptsname(master));
  }
  ~Pty() { closeMaster(); }
  // Closing the master makes the slave side see a hang-up, which the tests use as an unplugged
  // device. Resetting to -1 keeps the destructor from closing the descriptor again.
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // Reads from the master until `want` bytes came or 2 s passed.
  QByteArray readMaster(int want) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // May return fewer than `want` bytes when 2 s run out; callers compare the result with what
    // they expect.
    while (got.size() < want && timer.elapsed() < 2000) {
      pollfd p{master, POLLIN, 0};
      // `poll` waits at most for the time left. A timeout or an interrupted `poll` just goes round
      // and rechecks the clock, and the master is non-blocking, so `read` never hangs.
      if (::poll(&p, 1, int(2000 - timer.elapsed())) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
    }
    return got;
  }
  // A zero-timeout `poll`: tells whether the master has unread bytes without waiting, used to
  // detect echo.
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
    // Non-blocking so that `fill` gets `EAGAIN` on a full line instead of hanging. `O_NOCTTY`
    // keeps the test process from taking the pty as its controlling terminal.
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  ~SlaveView() {
    if (fd >= 0) ::close(fd);
  }
  // Line settings belong to the terminal, not to a descriptor, so this shows what the port set
  // through its own descriptor. The result of `tcgetattr` is ignored; on failure the zeroed struct
  // comes back.
  termios settings() const {
    termios t{};
    ::tcgetattr(fd, &t);
    return t;
  }
  // True once the slave has bytes to read; false after `ms` with nothing.
  bool waitInput(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  // Fills the line towards the master, which does not read, until it takes
  // nothing more; the count written, -1 on failure. The kernel moves written
  // data on in the background and room can turn up a little later without a
  // wake-up, so this goes on until 200 ms pass without room.
  qint64 fill() const {
    const QByteArray block(4096, 'x');
    qint64 written = 0;
    pollfd room{fd, POLLOUT, 0};
    // Each round writes until `write` refuses, then gives room 200 ms to appear. At most 50 rounds
    // bound the wait to about 10 s before giving up with -1.
    for (int round = 0; round < 50; ++round) {
      ssize_t n;
      while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) written += n;
      // Only `EAGAIN` means the line is full; any other error makes the count meaningless.
      if (errno != EAGAIN) return -1;
      if (::poll(&room, 1, 200) == 0) return written;
    }
    return -1;
  }
};

// Reads from the port until `want` bytes came or 2 s passed.
QByteArray readPort(SerialPort& port, const SlaveView& view, int want) {
  QByteArray got;
  QElapsedTimer timer;
  timer.start();
  // Stops early on a port error (`read` < 0) or when 2 s pass, so the result may be short. For 20
  // wanted bytes that arrive as 13 and then 7, the first pass appends 13, a pass that reads 0
  // waits on the view, and a later pass appends the rest.
  while (got.size() < want && timer.elapsed() < 2000) {
    char buffer[256];
    const int n = port.read(buffer, sizeof buffer);
    if (n < 0) break;
    if (n > 0)
      got.append(buffer, n);
    else
      view.waitInput(int(2000 - timer.elapsed()));
  }
  return got;
}

// Runs `child` in a forked process; its result (true or false) comes back.
bool inChild(const std::function<bool()>& child, pid_t* pid = nullptr) {
  // After `fork` the child runs `child` and leaves through `_exit`, which skips atexit handlers
  // and static destructors of the copied process. Exit status 0 means true.
  const pid_t p = ::fork();
  if (p == 0) ::_exit(child() ? 0 : 1);
  // With `pid` given, the parent returns at once and the caller must reap the child itself with
  // `waitpid`.
  if (pid) {
    *pid = p;
    return true;
  }
  int status = 0;
  ::waitpid(p, &status, 0);
  // A child killed by a signal or crashing counts as false, like a false result.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fresh temporary folder. The map file and the sysfs root are pointed into it
// through environment variables, and every variable in `kEnv` is saved before and restored after,
// since some tests also change `HOME` and `XDG_CONFIG_HOME`.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Whether a variable was set is saved apart from its value, so an unset variable is unset
    // again rather than set to empty.
    for (const char* name : kEnv) saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    // Neither the file nor its `cfg/OXAR` folder exists yet; `AddAndRemove` relies on the first
    // `add` creating both.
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

  // The parent folder must be created first because `SetUp` does not make it. `Truncate` replaces
  // whatever an earlier write left.
  void writeMap(const QByteArray& text) {
    QDir().mkpath(QFileInfo(mapPath).absolutePath());
    QFile file(mapPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  // The raw file text, or empty when the file cannot be opened; used to check that hand-written
  // text survives edits.
  QByteArray mapText() {
    QFile file(mapPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A tty in the fake sysfs; a null type: no type file.
  void addTty(const QString& name, bool device = true, const QByteArray& type = {}) {
    // Builds `class/tty/<name>` and, for a device, a `device` symlink to `devices/<name>`. The
    // type text is written as given, so odd contents such as a leading blank can be fed in.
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
  // Judging by the expected list in `RealDevicesOrderNumbersAndValueNames`, `ttyS1` (type 0) and
  // the entries without a device link do not appear, while `ttyS3` without a type file and
  // `ttyS10` with " 4" do. `ttyUSB1` is made before `ttyUSB0`, and the numbering still follows the
  // names.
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
    // An `ASSERT` in a helper returns only from the helper, so the test itself goes on after a
    // failed add.
    ASSERT_TRUE(SerialDeviceMap::add(e, &error)) << error.toStdString();
  }

  // Every variable a test in this fixture may change. A test that sets another one needs it listed
  // here to be restored.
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

// One line per entry of value name, port name and device path. Comparing these strings compares
// only those three fields and makes a mismatch readable in the failure output.
std::string show(const std::vector<SerialDeviceEntry>& entries) {
  std::string text;
  for (const SerialDeviceEntry& e : entries)
    text += (e.valueName + " " + e.portName + " " + e.devicePath + "\n").toStdString();
  return text;
}

// Precedence shown by the cases: a non-empty `OXAR_SERIAL_MAP` wins outright. When it is empty, an
// absolute `XDG_CONFIG_HOME` gives `<xdg>/OXAR/serialcomm.map`. An unset or relative one falls
// back to `$HOME/.config`.
TEST_F(SerialTest, MapFileLocation) {
  const QString home = dir.filePath("home");
  struct Case {
    const char* map;
    const char* xdg;  // nullptr: unset
    QString expected;
  } cases[] = {
      {"/srv/sim/ports.map", "/cfg", "/srv/sim/ports.map"},
      {"", "/cfg", "/cfg/OXAR/serialcomm.map"},
      {"", nullptr, home + "/.config/OXAR/serialcomm.map"},
      {"", "relative/cfg", home + "/.config/OXAR/serialcomm.map"},
  };
  qputenv("HOME", QFile::encodeName(home));
  for (const Case& c : cases) {
    // Setting the variable to an empty string, rather than unsetting it, shows that empty counts
    // as not given.
    qputenv("OXAR_SERIAL_MAP", c.map);
    if (c.xdg)
      qputenv("XDG_CONFIG_HOME", c.xdg);
    else
      qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SerialDeviceMap::mapFile(), c.expected) << c.map << " " << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST_F(SerialTest, MapFileEntriesCommentsAndMalformedLines) {
  {
    WarningCapture warnings;
    EXPECT_TRUE(SerialDeviceMap::entries().empty());  // no file yet
    EXPECT_TRUE(warnings.texts.isEmpty());
  }
  writeMap(
      "# serial device map\n"
      "\\Device\\USBSER000 COM5 /dev/pts/7\n"
      "  \\Device\\Serial0\tcom1\t/dev/ttyS0   # on-board\n"
      "\n"
      "\\Device\\USBSER001 COM6 /dev/pts/8\r\n"
      "\\Device\\X COM7\n"
      "\\Device\\X COM7 /dev/x extra\n"
      "\\Device\\Y COMX /dev/y\n"
      "\\Device\\Z COM0 /dev/z\n"
      "\\Device\\W com5 /dev/w\n"
      "\\Device\\USBSER002 COM012 /dev/pts/9\n"
      "   # indented comment, no line end");
  const std::vector<SerialDeviceEntry> expected = {
      {"\\Device\\USBSER000", "COM5", "/dev/pts/7"},
      {"\\Device\\Serial0", "COM1", "/dev/ttyS0"},
      {"\\Device\\USBSER001", "COM6", "/dev/pts/8"},
      {"\\Device\\USBSER002", "COM12", "/dev/pts/9"},
  };
  // Reading twice shows the warning comes again on every read, not only the first.
  for (int read = 0; read < 2; ++read) {
    WarningCapture warnings;
    EXPECT_EQ(show(SerialDeviceMap::entries()), show(expected));
    ASSERT_EQ(warnings.texts.size(), 1) << "one warning per read";
    const QString& w = warnings.texts[0];
    EXPECT_TRUE(w.contains(mapPath)) << w.toStdString();
    for (const char* line : {"line 6 ", "line 7 ", "line 8 ", "line 9 ", "line 10 "})
      EXPECT_TRUE(w.contains(line)) << line << " in " << w.toStdString();
    EXPECT_FALSE(w.contains("line 11")) << w.toStdString();
  }

  WarningCapture quiet;  // the warnings of the reads below are not the point
  // `find` matches port names regardless of case and never matches a device path. `COM7` appears
  // only on refused lines, so it is not found.
  EXPECT_EQ(SerialDeviceMap::find("com6"), expected[2]);
  EXPECT_EQ(SerialDeviceMap::find("COM12"), expected[3]);
  EXPECT_EQ(SerialDeviceMap::find("COM7"), std::nullopt);
  EXPECT_EQ(SerialDeviceMap::find("/dev/pts/7"), std::nullopt);
  // The map uses 1, 5, 6 and 12. Without an argument the answer is 2. From 5 it skips the used 6
  // and gives 7, from 12 it gives 13, and a negative start acts like no argument.
  EXPECT_EQ(SerialDeviceMap::freePortNumber(), 2);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(5), 7);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(12), 13);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(-3), 2);
}

// The expected numbers: `ttyS<n>` gets `COM<n+1>` while that stays at or below 32. Otherwise, like
// `ttyS40`, it gets a late number (99). USB devices count from `COM33` by index, and `ttyUSB32`
// would pass 64, so it gets `COM100`. `ttyACM0` continues the `USBSER` value-name counter as
// `USBSER004` with `COM65`. Other kinds get value names built from the device name.
TEST_F(SerialTest, RealDevicesOrderNumbersAndValueNames) {
  buildSysfs();
  const std::vector<SerialDeviceEntry> expected = {
      {"\\Device\\Serial0", "COM1", "/dev/ttyS0"},        {"\\Device\\Serial2", "COM3", "/dev/ttyS2"},
      {"\\Device\\Serial3", "COM4", "/dev/ttyS3"},        {"\\Device\\Serial10", "COM11", "/dev/ttyS10"},
      {"\\Device\\Serial40", "COM99", "/dev/ttyS40"},  // beyond COM32: after the other kinds
      {"\\Device\\USBSER000", "COM33", "/dev/ttyUSB0"},   {"\\Device\\USBSER001", "COM34", "/dev/ttyUSB1"},
      {"\\Device\\USBSER002", "COM64", "/dev/ttyUSB31"},  {"\\Device\\USBSER003", "COM100", "/dev/ttyUSB32"},
      {"\\Device\\USBSER004", "COM65", "/dev/ttyACM0"},   {"\\Device\\SerialttyAMA0", "COM97", "/dev/ttyAMA0"},
      {"\\Device\\SerialttyXR0", "COM98", "/dev/ttyXR0"},
  };
  EXPECT_EQ(show(SerialDeviceMap::entries()), show(expected));
  EXPECT_EQ(SerialDeviceMap::find("com65"), expected[9]);
}

// Map entries come first in file order. A real device whose port name or device path clashes with
// one of them is dropped: `ttyUSB0` here for `COM33`, and `ttyS0` for its path. That leaves 10 of
// the 12 real devices plus 2 from the map. The remaining real ones are not renumbered, so `COM1`
// is free again.
TEST_F(SerialTest, MapFileWinsOverRealDevices) {
  buildSysfs();
  writeMap(
      "\\Device\\USBSER900 COM33 /dev/pts/50\n"  // port name of ttyUSB0
      "\\Device\\Sim COM50 /dev/ttyS0\n");       // device of COM1
  const std::vector<SerialDeviceEntry> entries = SerialDeviceMap::entries();
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[0], (SerialDeviceEntry{"\\Device\\USBSER900", "COM33", "/dev/pts/50"}));
  EXPECT_EQ(entries[1], (SerialDeviceEntry{"\\Device\\Sim", "COM50", "/dev/ttyS0"}));
  EXPECT_EQ(entries[2].devicePath, "/dev/ttyS2");
  // The others keep their names and numbers.
  EXPECT_EQ(SerialDeviceMap::find("COM34"), (SerialDeviceEntry{"\\Device\\USBSER001", "COM34", "/dev/ttyUSB1"}));
  EXPECT_EQ(SerialDeviceMap::find("COM33")->devicePath, "/dev/pts/50");
  EXPECT_EQ(SerialDeviceMap::freePortNumber(), 1);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(33), 35);
}

TEST_F(SerialTest, AddAndRemove) {
  // The entries are added out of port order; the expected result keeps the order of adding.
  const SerialDeviceEntry a{"\\Device\\USBSER000", "COM5", "/dev/pts/5"};
  const SerialDeviceEntry b{"\\Device\\Serial0", "COM1", "/dev/pts/1"};
  const SerialDeviceEntry c{"\\Device\\USBSER001", "COM7", "/dev/pts/7"};
  addEntry(a);  // creates the folder and the file
  addEntry(b);

  struct Bad {
    SerialDeviceEntry entry;
    const char* why;
  } bad[] = {
      {{"\\Device\\X", "com5", "/dev/pts/9"}, "port name taken"},
      {{"\\Device\\X", "COM0", "/dev/pts/9"}, "COM0"},
      {{"\\Device\\X", "COMX", "/dev/pts/9"}, "not COM<n>"},
      {{"\\Device\\X", "5", "/dev/pts/9"}, "no COM"},
      {{"", "COM9", "/dev/pts/9"}, "empty value name"},
      {{"\\Device\\X Y", "COM9", "/dev/pts/9"}, "blank in value name"},
      {{"\\Device\\X", "COM9", "/dev/pts#9"}, "comment sign in device path"},
      {{"\\Device\\X", "COM9", ""}, "empty device path"},
  };
  // Each refusal must come with an error text, and none may reach the file, as the later
  // comparison with exactly `a`, `b`, `c` shows.
  for (const Bad& c : bad) {
    QString error;
    EXPECT_FALSE(SerialDeviceMap::add(c.entry, &error)) << c.why;
    EXPECT_FALSE(error.isEmpty()) << c.why;
  }

  // Hand-edited text without a final line end stays, and the next entry
  // still gets a line of its own.
  {
    QFile file(mapPath);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("# keep me");
  }
  // Given as "com7"; the stored entry equals `c`, so `add` stores the port name in upper case.
  addEntry({c.valueName, "com7", c.devicePath});
  EXPECT_EQ(show(SerialDeviceMap::entries()), show({a, b, c}));

  // `remove` needs both the port name (any case) and the device path to match. It reports false
  // when nothing was removed, as in the repeated call below.
  EXPECT_FALSE(SerialDeviceMap::remove("COM1", "/dev/pts/other"));  // path must match too
  EXPECT_TRUE(SerialDeviceMap::remove("com5", a.devicePath));
  EXPECT_FALSE(SerialDeviceMap::remove("COM5", a.devicePath));
  EXPECT_EQ(show(SerialDeviceMap::entries()), show({b, c}));
  // The hand-written comment keeps its text and gains the line end that separates it from the
  // appended entry.
  EXPECT_TRUE(mapText().contains("# keep me\n"));

  // Nothing left behind but the map and its lock file.
  EXPECT_EQ(QDir(QFileInfo(mapPath).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"serialcomm.map", "serialcomm.map.lock"}));
}

// Four processes each add 12 entries and remove every odd one right after adding it. Port numbers
// 200 + 12·p + i differ across all processes, so no add is refused for a clash. The final map must
// hold exactly the 24 even entries.
TEST_F(SerialTest, ConcurrentEditorsLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kEach = 12;
  auto entry = [](int process, int i) {
    return SerialDeviceEntry{QString("\\Device\\USBSER%1").arg(process * 100 + i),
                             QString("COM%1").arg(200 + process * kEach + i),
                             QString("/dev/sim/%1-%2").arg(process).arg(i)};
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid;
    // Passing `&pid` makes `inChild` return at once, so all children edit the map together while
    // the parent reads.
    inChild(
        [&] {
          bool ok = true;
          for (int i = 0; i < kEach; ++i) {
            // `add` is called before `&& ok`, so it still runs after an earlier failure; the
            // result only collects failures.
            ok = SerialDeviceMap::add(entry(p, i)) && ok;
            if (i % 2 == 1) ok = SerialDeviceMap::remove(entry(p, i).portName, entry(p, i).devicePath) && ok;
          }
          return ok;
        },
        &pid);
    children.push_back(pid);
  }
  // Read all the while: a half-written file would show as a malformed line.
  WarningCapture warnings;
  int reads = 0;
  size_t running = children.size();
  // Keeps reading until every child has been reaped. `WNOHANG` keeps `waitpid` from blocking
  // between reads, and a reaped child's pid is set to 0 so it is not waited for again.
  while (running > 0) {
    SerialDeviceMap::entries();
    ++reads;
    for (pid_t& pid : children) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid = 0;
        --running;
      }
    }
  }
  EXPECT_TRUE(warnings.texts.isEmpty()) << reads << " reads: " << warnings.texts.join("\n").toStdString();

  std::vector<SerialDeviceEntry> all = SerialDeviceMap::entries();
  // Both sides are sorted by device path because the order in the file depends on how the children
  // interleaved.
  std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.devicePath < y.devicePath; });
  std::vector<SerialDeviceEntry> expected;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; i += 2) expected.push_back(entry(p, i));
  std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.devicePath < y.devicePath; });
  EXPECT_EQ(show(all), show(expected));
}

class SerialPortTest : public SerialTest {
 protected:
  // The `pty` member already exists when `SetUp` runs. The entry maps `COM12` to its slave, so
  // opening "COM12" reaches the pseudo-terminal through the map.
  void SetUp() override {
    SerialTest::SetUp();
    ASSERT_GE(pty.master, 0);
    addEntry({"\\Device\\USBSER000", "COM12", pty.slave});
  }
  Pty pty;
};

// `open` takes the port name in any case and fills number and name from it. A second open on the
// same object, another object in this process, and another process all fail while the port is
// held; a failed open leaves `portNumber` at -1.
TEST_F(SerialPortTest, OpenIsExclusiveAndNumbered) {
  SerialPort port;
  ASSERT_TRUE(port.open("com12")) << port.lastError().toStdString();
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(port.portNumber(), 12);
  EXPECT_EQ(port.portName(), "COM12");
  EXPECT_FALSE(port.open("COM12"));  // already open on this object

  SerialPort second;
  EXPECT_FALSE(second.open("COM12"));
  EXPECT_TRUE(second.lastError().contains("in use")) << second.lastError().toStdString();
  EXPECT_EQ(second.portNumber(), -1);
  EXPECT_FALSE(inChild([] { return SerialPort().open("COM12"); })) << "another process opened it too";

  EXPECT_TRUE(port.close());
  EXPECT_EQ(port.portNumber(), -1);
  EXPECT_FALSE(port.close());
  EXPECT_FALSE(port.lastError().isEmpty());
  {
    SerialPort third;
    EXPECT_TRUE(third.open("COM12")) << third.lastError().toStdString();
  }  // the destructor closes
  // Succeeds only because `third`'s destructor gave the port back.
  EXPECT_TRUE(inChild([] { return SerialPort().open("COM12"); }));

  // A number missing from the map, "COM" without a number, a bare device name and an empty name
  // are all refused with an error text.
  for (const char* unknown : {"COM13", "COM", "ttyS0", ""}) {
    SerialPort other;
    EXPECT_FALSE(other.open(unknown)) << unknown;
    EXPECT_FALSE(other.lastError().isEmpty()) << unknown;
  }
}

TEST_F(SerialPortTest, EverythingFailsWhenNotOpen) {
  SerialPort port;
  char buffer[4];
  // `read` counts as failing only when it returns a negative value, so on a closed port it must
  // not return 0.
  const std::function<bool()> operations[] = {
      [&] { return port.configure("9600,N,8,1"); }, [&] { return port.configure(9600); },
      [&] { return port.purgeOutput(); },           [&] { return port.read(buffer, 4) >= 0; },
      [&] { return port.write("x", 1); },           [&] { return port.close(); },
  };
  for (const auto& operation : operations) {
    EXPECT_FALSE(operation());
    EXPECT_FALSE(port.lastError().isEmpty());
  }
}

TEST_F(SerialPortTest, ConfigureSetsTheLine) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  SlaveView view(pty.slave);
  ASSERT_GE(view.fd, 0);
  // Start from a line with flow control and echo on, as another program may leave it.
  termios dirty = view.settings();
  // Flow control, CR translation, echo and canonical mode are switched on first, so the checks
  // below prove that `configure` turns them off rather than finding them off.
  dirty.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
  dirty.c_cflag |= CRTSCTS;
  dirty.c_lflag |= ECHO | ICANON;
  ASSERT_EQ(::tcsetattr(view.fd, TCSANOW, &dirty), 0);

  // A pseudo-terminal always reports 8 bits without parity, so data bits and
  // parity enable are not visible here; speed, stop bits, odd and mark/space are.
  struct Case {
    const char* definition;
    speed_t speed;
    tcflag_t cflag;  // of CSTOPB | PARODD | CMSPAR
  } cases[] = {
      {"19200,N,8,1", B19200, 0},
      {"9600,E,7,2", B9600, CSTOPB},
      {"4800,o,8,1", B4800, PARODD},
      {"96,M,6,2", B9600, CSTOPB | PARODD | CMSPAR},
      {" 1200 , S , 5 , 1.5 ", B1200, CSTOPB | CMSPAR},
      {"115200,N,8,1", B115200, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(port.configure(c.definition)) << c.definition << ": " << port.lastError().toStdString();
    const termios t = view.settings();
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.definition;
    EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.definition;
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CMSPAR), c.cflag) << c.definition;
    // `CLOCAL` and `CREAD` must be on and `CRTSCTS` off after every definition, whatever the line
    // had before.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD)) << c.definition;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u) << c.definition;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.definition;
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u) << c.definition;
    // `VMIN` and `VTIME` at 0 make a read return at once with what is there, which
    // `BytesBothWaysAndPurge` relies on.
    EXPECT_EQ(t.c_cc[VMIN], 0) << c.definition;
    EXPECT_EQ(t.c_cc[VTIME], 0) << c.definition;
    EXPECT_EQ(t.c_cc[VSTART], 2) << c.definition;
    EXPECT_EQ(t.c_cc[VSTOP], 3) << c.definition;
  }
  ASSERT_TRUE(port.configure(2400));  // "%d,N,8,1"
  const termios plain = view.settings();
  EXPECT_EQ(::cfgetospeed(&plain), B2400);
  EXPECT_EQ(plain.c_cflag & (CSTOPB | PARODD | CMSPAR), 0u);

  // Refused: missing or extra fields, a non-numeric, negative or non-standard speed, an unknown or
  // two-letter parity, 9 or 4 data bits, 3 stop bits, 1.5 stop bits with 8 data bits, and 2 stop
  // bits with 5.
  for (const char* bad :
       {"", "9600", "9600,N,8", "9600,N,8,1,x", "abc,N,8,1", "-9600,N,8,1", "12345,N,8,1", "9600,X,8,1", "9600,NE,8,1",
        "9600,N,9,1", "9600,N,4,1", "9600,N,8,3", "9600,N,8,1.5", "9600,N,5,2"}) {
    EXPECT_FALSE(port.configure(bad)) << bad;
    EXPECT_FALSE(port.lastError().isEmpty()) << bad;
  }
  // The `int` form refuses a speed that is not on the list, the same as the text form.
  EXPECT_FALSE(port.configure(14400));
  const termios after = view.settings();
  EXPECT_EQ(::cfgetospeed(&after), B2400) << "a refused definition changes nothing";
}

TEST_F(SerialPortTest, BytesBothWaysAndPurge) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  SlaveView view(pty.slave);

  // Nothing waiting: 0 at once.
  char buffer[64];
  QElapsedTimer timer;
  timer.start();
  // With nothing waiting, `read` returns 0 well under 100 ms instead of blocking.
  EXPECT_EQ(port.read(buffer, sizeof buffer), 0);
  EXPECT_LT(timer.elapsed(), 100);

  // Binary data both ways, unchanged (no CR/LF translation, no echo).
  const QByteArray out("AT+GMM\r\n\x00\x80\xff\x11\x13", 13);
  ASSERT_TRUE(port.write(out.constData(), int(out.size()))) << port.lastError().toStdString();
  EXPECT_EQ(pty.readMaster(int(out.size())), out);
  // 16 bytes of text and line end plus 4 binary bytes make 20.
  const QByteArray in("Device present\r\n\x00\x03\x02?", 20);
  ASSERT_EQ(::write(pty.master, in.constData(), size_t(in.size())), in.size());
  EXPECT_EQ(readPort(port, view, int(in.size())), in);
  // The master has nothing left after the written bytes were read, so bytes the port received were
  // not echoed back.
  EXPECT_FALSE(pty.masterHasInput()) << "echoed";

  // Purge drops output not yet taken by the other side, so a full line has
  // room again; input already there stays.
  ASSERT_EQ(::write(pty.master, "in", 2), 2);
  ASSERT_TRUE(view.waitInput(2000));
  const qint64 filled = view.fill();
  ASSERT_GT(filled, 0);
  ASSERT_TRUE(port.purgeOutput()) << port.lastError().toStdString();
  QElapsedTimer writeTimer;
  writeTimer.start();
  ASSERT_TRUE(port.write("ok", 2)) << port.lastError().toStdString();
  EXPECT_LT(writeTimer.elapsed(), 500);
  QByteArray got;
  QElapsedTimer readTimer;
  readTimer.start();
  while (!got.endsWith("ok") && readTimer.elapsed() < 2000) got += pty.readMaster(1);
  EXPECT_TRUE(got.endsWith("ok"));
  // Everything before "ok" is filler; fewer filler bytes than were written show that the purge
  // dropped some.
  EXPECT_EQ(got.count('x'), got.size() - 2);
  EXPECT_LT(got.size() - 2, filled);
  EXPECT_EQ(readPort(port, view, 2), "in");
}

TEST_F(SerialPortTest, GoneDeviceFailsReadAndWrite) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  char buffer[16];
  // With the master still open and idle, `read` gives 0, not an error.
  EXPECT_EQ(port.read(buffer, sizeof buffer), 0);
  pty.closeMaster();  // how an unplugged device looks
  // After the hang-up, `read` fails and keeps failing on later calls, yet `close` still succeeds.
  EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(port.lastError().isEmpty());
  EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(port.write("D\r", 2));
  EXPECT_TRUE(port.close());
}

TEST_F(SerialPortTest, WriteGivesUpAfterItsBound) {
  SerialPort port;
  ASSERT_TRUE(port.open("COM12"));
  ASSERT_TRUE(port.configure(19200));
  SlaveView view(pty.slave);
  // The line is full, so a one-byte write cannot complete.
  ASSERT_GT(view.fill(), 0);

  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(port.write("D", 1));  // bound: 1000 ms + 100 ms
  const qint64 elapsed = timer.elapsed();
  // The lower limit is 10 ms short of the 1100 ms bound to allow for timer granularity; the upper
  // limit leaves room for a slow machine.
  EXPECT_GE(elapsed, 1090);
  EXPECT_LT(elapsed, 2500);
  EXPECT_TRUE(port.lastError().contains("timed out")) << port.lastError().toStdString();
}

}  // namespace
