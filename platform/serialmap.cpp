// The serial device map: map file entries first, then the machine's real
// serial devices.
//
// Map file
// --------
// $OXAR_SERIAL_MAP, else $XDG_CONFIG_HOME/OXAR/serialcomm.map (~/.config when
// XDG_CONFIG_HOME is unset or empty). UTF-8 text, one entry per line:
//
//     <value name> <port name> <device path>
//     \Device\USBSER000  COM5  /dev/pts/7
//
// Fields are separated by blanks (spaces or tabs); '#' starts a comment that
// runs to the end of the line; blank lines are ignored. The port name is
// "COM<n>" with n >= 1 in any case ("com5" reads as COM5; leading zeros are
// dropped). A line with other than three fields, a bad port name, or a port
// name already given on an earlier line is skipped; one warning per read
// names the file and the skipped lines. A missing file is an empty map.
//
// Editors (add, remove) hold an exclusive flock on "<map file>.lock" for the
// whole read-modify-write, and replace the map file by writing a temporary
// file in the same folder and renaming it over the map file, so a reader
// (which takes no lock) sees either the old or the new file, never a half
// one. The lock file stays in place.
//
// Real devices
// ------------
// Read from sysfs under $OXAR_SYSFS_ROOT (default /sys): every entry
// <root>/class/tty/<name> that has a "device" link is a serial device with
// device path /dev/<name>, except an on-board UART ttyS<n> whose "type" file
// reads 0 (no UART behind it).
//
// Order: ttyS<n> by n, then ttyUSB<n> by n, then ttyACM<n> by n, then every
// other kind (ttyAMA0, ttyXRUSB0, ...) by name (byte order).
//
// Port names:
//     ttyS<n>    COM<n+1>     (n 0..31:  COM1..COM32)
//     ttyUSB<n>  COM<n+33>    (n 0..31:  COM33..COM64)
//     ttyACM<n>  COM<n+65>    (n 0..31:  COM65..COM96)
//     others     COM97, COM98, ... in name order
// A ttyS, ttyUSB or ttyACM numbered 32 or more, beyond its kind's range,
// takes the next numbers after the other kinds, in the order above; so no
// two devices share a port name.
//
// Value names:
//     ttyUSB, ttyACM   \Device\USBSER000, \Device\USBSER001, ... counted in
//                      the order above over all USB serial devices present
//     ttyS<n>          \Device\Serial<n>
//     others           \Device\Serial<name>   (\Device\SerialttyAMA0)
//
// A real device whose port name or device path is already used by a map file
// entry is left out: the map file wins. Numbers and value names do not move
// when that happens, so a device keeps its name whatever the map file holds.
#include "platform/serialmap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>

namespace plat {
namespace {

constexpr int kKindRange = 32;  // numbers of ttyS, ttyUSB and ttyACM each
constexpr int kFirstShared = 97;

QString envText(const char* name) {
  const QByteArray value = qgetenv(name);
  return value.isEmpty() ? QString() : QFile::decodeName(value);
}

// n of a port name "COM<n>" (any case, n >= 1), else 0.
int comNumber(QStringView name) {
  if (name.size() < 4 || name.size() > 13 || !name.startsWith(u"COM", Qt::CaseInsensitive)) return 0;
  qint64 n = 0;
  for (QChar c : name.sliced(3)) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n >= 1 && n <= INT_MAX ? int(n) : 0;
}

QString comName(int n) { return QStringLiteral("COM%1").arg(n); }

// n of a name made of `prefix` and 1 to 9 decimal digits, else -1.
int numberAfter(QStringView name, QStringView prefix) {
  if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 9) return -1;
  int n = 0;
  for (QChar c : name.sliced(prefix.size())) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

// One map file line. Blank: nothing (or only a comment) on it.
enum class LineKind { Blank, Entry, Malformed };

LineKind parseLine(const QByteArray& raw, SerialDeviceEntry* entry, QString* problem) {
  QString text = QString::fromUtf8(raw);
  const qsizetype hash = text.indexOf(u'#');
  if (hash >= 0) text.truncate(hash);
  QStringList fields;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool blank = i == text.size() || text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' ||
                       text[i] == u'\f' || text[i] == u'\v';
    if (blank && start >= 0) {
      fields << text.sliced(start, i - start);
      start = -1;
    } else if (!blank && start < 0) {
      start = i;
    }
  }
  if (fields.isEmpty()) return LineKind::Blank;
  if (fields.size() != 3) {
    *problem = QStringLiteral("%1 fields instead of three").arg(fields.size());
    return LineKind::Malformed;
  }
  const int n = comNumber(fields[1]);
  if (n == 0) {
    *problem = QStringLiteral("port name \"%1\" is not COM<n>").arg(fields[1]);
    return LineKind::Malformed;
  }
  *entry = SerialDeviceEntry{fields[0], comName(n), fields[2]};
  return LineKind::Entry;
}

// The raw lines of a map file's text, without their line ends.
std::vector<QByteArray> splitLines(const QByteArray& text) {
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();
    lines.push_back(text.mid(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Entries of a map file's text in file order; one warning for all skipped lines.
std::vector<SerialDeviceEntry> parseMap(const QByteArray& text, const QString& file) {
  std::vector<SerialDeviceEntry> entries;
  QHash<QString, int> lineOfPort;
  QStringList skipped;
  int skippedCount = 0;
  int lineNo = 0;
  for (const QByteArray& raw : splitLines(text)) {
    ++lineNo;
    SerialDeviceEntry entry;
    QString problem;
    LineKind kind = parseLine(raw, &entry, &problem);
    if (kind == LineKind::Entry) {
      if (auto it = lineOfPort.constFind(entry.portName); it != lineOfPort.constEnd()) {
        problem = QStringLiteral("%1 already on line %2").arg(entry.portName).arg(*it);
        kind = LineKind::Malformed;
      }
    }
    if (kind == LineKind::Malformed) {
      if (++skippedCount <= 5) skipped << QStringLiteral("line %1 (%2)").arg(lineNo).arg(problem);
      continue;
    }
    if (kind == LineKind::Entry) {
      lineOfPort.insert(entry.portName, lineNo);
      entries.push_back(std::move(entry));
    }
  }
  if (skippedCount > 0) {
    if (skippedCount > 5) skipped << QStringLiteral("%1 more").arg(skippedCount - 5);
    qWarning("Serial device map %s: skipped %s", qUtf8Printable(file), qUtf8Printable(skipped.join(u", ")));
  }
  return entries;
}

// The map file's bytes; empty when it does not exist. False when it exists
// but cannot be read.
bool readMapFile(const QString& path, QByteArray* text, QString* error) {
  text->clear();
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  *text = file.readAll();
  return true;
}

QString canonicalOrSelf(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

// The machine's real serial devices, numbered and named (see the top of the file).
std::vector<SerialDeviceEntry> realDevices() {
  QString root = envText("OXAR_SYSFS_ROOT");
  if (root.isEmpty()) root = QStringLiteral("/sys");
  const QDir ttyDir(root + QStringLiteral("/class/tty"));

  enum Kind { Uart, Usb, Acm, Other };
  struct Device {
    Kind kind;
    int number;  // n of ttyS<n>, ttyUSB<n>, ttyACM<n>
    QString name;
  };

  std::vector<Device> devices;
  const QStringList names = ttyDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QString dir = ttyDir.filePath(name);
    const QFileInfo link(dir + QStringLiteral("/device"));
    if (!link.exists() && !link.isSymLink()) continue;
    Device device{Other, 0, name};
    for (Kind kind : {Uart, Usb, Acm}) {
      const QStringView prefix = kind == Uart ? u"ttyS" : kind == Usb ? u"ttyUSB" : u"ttyACM";
      if (const int n = numberAfter(name, prefix); n >= 0) {
        device.kind = kind;
        device.number = n;
      }
    }
    if (device.kind == Uart) {
      QFile type(dir + QStringLiteral("/type"));
      if (type.open(QIODevice::ReadOnly) && type.read(64).trimmed() == "0") continue;
    }
    devices.push_back(device);
  }
  std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind != Other && a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });

  std::vector<SerialDeviceEntry> entries;
  std::vector<bool> fromShared;
  int usbCount = 0;
  for (const Device& d : devices) {
    SerialDeviceEntry e;
    const int first = d.kind == Uart ? 1 : d.kind == Usb ? 33 : d.kind == Acm ? 65 : 0;
    if (d.kind == Usb || d.kind == Acm)
      e.valueName = QStringLiteral("\\Device\\USBSER%1").arg(usbCount++, 3, 10, QLatin1Char('0'));
    else if (d.kind == Uart)
      e.valueName = QStringLiteral("\\Device\\Serial%1").arg(d.number);
    else
      e.valueName = QStringLiteral("\\Device\\Serial") + d.name;
    const bool shared = first == 0 || d.number >= kKindRange;
    if (!shared) e.portName = comName(first + d.number);
    e.devicePath = QStringLiteral("/dev/") + d.name;
    entries.push_back(std::move(e));
    fromShared.push_back(shared);
  }
  // COM97 upward: the other kinds first (they come last in the order, by
  // name), then the devices beyond their kind's range, in order.
  int next = kFirstShared;
  for (size_t i = 0; i < entries.size(); ++i)
    if (devices[i].kind == Other) entries[i].portName = comName(next++);
  for (size_t i = 0; i < entries.size(); ++i)
    if (fromShared[i] && devices[i].kind != Other) entries[i].portName = comName(next++);
  return entries;
}

// Exclusive lock of the map file's editors on "<map file>.lock"; released
// when this goes out of scope (or the process ends).
class EditLock {
 public:
  explicit EditLock(const QString& mapPath) {
    const QByteArray lockPath = QFile::encodeName(mapPath + QStringLiteral(".lock"));
    fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      const QString reason = qt_error_string(errno);
      error_ = QStringLiteral("cannot open lock file %1: %2").arg(QFile::decodeName(lockPath), reason);
      return;
    }
    int rc;
    do rc = ::flock(fd_, LOCK_EX);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      const QString reason = qt_error_string(errno);
      error_ = QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(lockPath), reason);
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~EditLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  bool locked() const { return fd_ >= 0; }
  QString error() const { return error_; }

 private:
  int fd_ = -1;
  QString error_;
};

// Replaces the map file by `text`: temporary file in the same folder, then
// rename. A map file that is a symbolic link has its target replaced.
bool replaceMapFile(const QString& mapPath, const QByteArray& text, QString* error) {
  const QFileInfo info(mapPath);
  const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  const QFileInfo targetInfo(target);
  const QByteArray tempPattern = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") +
                                                   targetInfo.fileName() + QStringLiteral(".XXXXXX"));
  QByteArray tempPath = tempPattern;
  const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
  auto fail = [&](const QString& what, int err) {
    if (error) *error = QStringLiteral("%1 %2: %3").arg(what, QFile::decodeName(tempPath), qt_error_string(err));
    return false;
  };
  if (fd < 0) return fail(QStringLiteral("cannot create"), errno);

  struct stat st;
  const mode_t mode = ::stat(QFile::encodeName(target).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  qsizetype done = 0;
  int err = 0;
  while (done < text.size() && err == 0) {
    const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
    if (n > 0)
      done += n;
    else if (n < 0 && errno != EINTR)
      err = errno;
  }
  if (err == 0 && ::fchmod(fd, mode) < 0) err = errno;
  if (err == 0 && ::fsync(fd) < 0) err = errno;
  if (::close(fd) < 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tempPath.constData(), QFile::encodeName(target).constData()) < 0) err = errno;
  if (err != 0) {
    ::unlink(tempPath.constData());
    return fail(QStringLiteral("cannot write"), err);
  }
  return true;
}

bool usableField(const QString& field) {
  if (field.isEmpty()) return false;
  for (QChar c : field)
    if (c.isSpace() || c == u'#' || c.category() == QChar::Other_Control) return false;
  return true;
}

}  // namespace

QString SerialDeviceMap::mapFile() {
  const QString explicitPath = envText("OXAR_SERIAL_MAP");
  if (!explicitPath.isEmpty()) return explicitPath;
  QString config = envText("XDG_CONFIG_HOME");
  if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/OXAR/serialcomm.map");
}

std::vector<SerialDeviceEntry> SerialDeviceMap::entries() {
  const QString path = mapFile();
  QByteArray text;
  QString error;
  if (!readMapFile(path, &text, &error)) qWarning("Serial device map: %s", qUtf8Printable(error));
  std::vector<SerialDeviceEntry> all = parseMap(text, path);

  QSet<QString> takenPorts;
  QSet<QString> takenPaths;
  for (const SerialDeviceEntry& e : all) {
    takenPorts.insert(e.portName);
    takenPaths.insert(e.devicePath);
    takenPaths.insert(canonicalOrSelf(e.devicePath));
  }
  for (SerialDeviceEntry& e : realDevices()) {
    if (takenPorts.contains(e.portName) || takenPaths.contains(e.devicePath) ||
        takenPaths.contains(canonicalOrSelf(e.devicePath)))
      continue;
    all.push_back(std::move(e));
  }
  return all;
}

std::optional<SerialDeviceEntry> SerialDeviceMap::find(const QString& portName) {
  const int n = comNumber(portName);
  if (n == 0) return std::nullopt;
  const QString wanted = comName(n);
  for (SerialDeviceEntry& e : entries())
    if (e.portName == wanted) return std::move(e);
  return std::nullopt;
}

bool SerialDeviceMap::add(const SerialDeviceEntry& entry, QString* error) {
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  const int n = comNumber(entry.portName);
  if (n == 0) return fail(QStringLiteral("port name \"%1\" is not COM<n>").arg(entry.portName));
  if (!usableField(entry.valueName) || !usableField(entry.devicePath))
    return fail(QStringLiteral("value name and device path must be non-empty, without blanks or '#'"));

  const QString path = mapFile();
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot create folder %1").arg(folder));
  EditLock lock(path);
  if (!lock.locked()) return fail(lock.error());

  QByteArray text;
  QString readError;
  if (!readMapFile(path, &text, &readError)) return fail(readError);
  const QString portName = comName(n);
  for (const SerialDeviceEntry& e : parseMap(text, path))
    if (e.portName == portName)
      return fail(QStringLiteral("%1 is already in %2 (%3)").arg(portName, path, e.devicePath));

  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  text += (entry.valueName + u' ' + portName + u' ' + entry.devicePath + u'\n').toUtf8();
  QString writeError;
  if (!replaceMapFile(path, text, &writeError)) return fail(writeError);
  return true;
}

bool SerialDeviceMap::remove(const QString& portName, const QString& devicePath) {
  const int n = comNumber(portName);
  if (n == 0) return false;
  const QString wanted = comName(n);
  const QString path = mapFile();
  if (!QFileInfo::exists(path)) return false;
  EditLock lock(path);
  if (!lock.locked()) {
    qWarning("Serial device map: %s", qUtf8Printable(lock.error()));
    return false;
  }
  QByteArray text;
  QString error;
  if (!readMapFile(path, &text, &error)) {
    qWarning("Serial device map: %s", qUtf8Printable(error));
    return false;
  }
  QByteArray kept;
  bool removed = false;
  for (const QByteArray& raw : splitLines(text)) {
    SerialDeviceEntry e;
    QString problem;
    if (parseLine(raw, &e, &problem) == LineKind::Entry && e.portName == wanted && e.devicePath == devicePath) {
      removed = true;
      continue;
    }
    kept += raw;
    kept += '\n';
  }
  if (!removed) return false;
  if (!replaceMapFile(path, kept, &error)) {
    qWarning("Serial device map: %s", qUtf8Printable(error));
    return false;
  }
  return true;
}

int SerialDeviceMap::freePortNumber(int from) {
  QSet<int> used;
  for (const SerialDeviceEntry& e : entries()) used.insert(comNumber(e.portName));
  int n = std::max(from, 1);
  while (used.contains(n) && n < INT_MAX) ++n;
  return n;
}

}  // namespace plat
