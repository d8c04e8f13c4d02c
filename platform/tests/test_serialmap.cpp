// The serial device map: map file, real devices from a fake sysfs tree, and
// concurrent editors.
#include "platform/tests/serialfixture.h"

namespace serialtest {
namespace {

// Four environment combinations fix the precedence: an explicit map path wins, otherwise an
// absolute XDG folder is used, and an unset or relative one falls back to `.config` under `HOME`.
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
  // `HOME` only matters for the last two cases, so it is set once before the loop.
  qputenv("HOME", QFile::encodeName(home));
  for (const Case& c : cases) {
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
  // Of the twelve lines, numbers 6 to 10 are refused: no path, a fourth field, a non-number after
  // COM, `COM0`, and a second `COM5` written in lower case. The others are read with their port
  // names upper-cased and leading zeros dropped (`COM012` becomes `COM12`).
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
  // The same single warning must come from each of two reads, so a second read still reports the
  // bad lines.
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
  // Lookup by port name ignores case. Port names from refused lines and device paths are never
  // found.
  EXPECT_EQ(SerialDeviceMap::find("com6"), expected[2]);
  EXPECT_EQ(SerialDeviceMap::find("COM12"), expected[3]);
  EXPECT_EQ(SerialDeviceMap::find("COM7"), std::nullopt);
  EXPECT_EQ(SerialDeviceMap::find("/dev/pts/7"), std::nullopt);
  // With 1, 5, 6 and 12 taken, the lowest free number is 2. Starting after 5 it is 7, since 6 is
  // used; after 12 it is 13; and -3 acts like no start at all.
  EXPECT_EQ(SerialDeviceMap::freePortNumber(), 2);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(5), 7);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(12), 13);
  EXPECT_EQ(SerialDeviceMap::freePortNumber(-3), 2);
}

// The fake sysfs yields twelve ports, three of its tty entries left out. Numbers and value names
// follow the device names, not the order the test created them in.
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

// Both map lines clash with a real device, one by port name and one by device path, and in both
// cases the real one is dropped. The count stays at 12, and `COM1` becomes free because nothing
// else takes its number.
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

// `a` and `b` are added in that order, and `entries` keeps it. The eight bad entries are each
// refused with an error and leave the file unchanged.
TEST_F(SerialTest, AddAndRemove) {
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
  // Lower-case "com7" is accepted and stored as `COM7`, so the result equals `c`.
  addEntry({c.valueName, "com7", c.devicePath});
  EXPECT_EQ(show(SerialDeviceMap::entries()), show({a, b, c}));

  // A wrong device path keeps the entry; a second removal of the same entry reports false.
  EXPECT_FALSE(SerialDeviceMap::remove("COM1", "/dev/pts/other"));  // path must match too
  EXPECT_TRUE(SerialDeviceMap::remove("com5", a.devicePath));
  EXPECT_FALSE(SerialDeviceMap::remove("COM5", a.devicePath));
  EXPECT_EQ(show(SerialDeviceMap::entries()), show({b, c}));
  EXPECT_TRUE(mapText().contains("# keep me\n"));

  // Nothing left behind but the map and its lock file.
  EXPECT_EQ(QDir(QFileInfo(mapPath).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"serialcomm.map", "serialcomm.map.lock"}));
}

// Each of four children adds 12 entries and removes the odd-numbered ones, leaving 6 per child and
// 24 in all. Their port numbers never overlap, so every call is expected to succeed.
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
    inChild(
        [&] {
          bool ok = true;
          for (int i = 0; i < kEach; ++i) {
            // The edit is made before `&& ok` is evaluated, so a failure does not stop later
            // edits.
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
  // The parent reads the map in a tight loop until `waitpid` with `WNOHANG` has reaped every
  // child. Zeroing a reaped pid keeps it from being waited on twice.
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
  // Sorting by device path makes the comparison independent of the order the children's edits
  // landed in.
  std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.devicePath < y.devicePath; });
  std::vector<SerialDeviceEntry> expected;
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; i += 2) expected.push_back(entry(p, i));
  std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.devicePath < y.devicePath; });
  EXPECT_EQ(show(all), show(expected));
}

}  // namespace
}  // namespace serialtest
