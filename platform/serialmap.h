#pragma once
// The serial device map: which "COM<n>" port name is which device.
//
// Each entry has a value name (such as "\Device\USBSER000" or
// "\Device\Serial0"), a port name ("COM<n>") and a device path. Entries come
// first from the map file, in file order, then from the machine's real serial
// devices found in sysfs (see docs/platform.md for their order and numbering).
//
// Map file: $OXAR_SERIAL_MAP, else $XDG_CONFIG_HOME/OXAR/serialcomm.map
// (~/.config when unset). One entry per line, three blank-separated fields
//     \Device\USBSER000  COM5  /dev/pts/7
// with '#' starting a comment; malformed lines are skipped, with one warning
// per read of the file. Editors of the file (add, remove) lock each other out,
// also across processes, and replace the file whole, so a reader never sees
// a half-written one. The sysfs root is $OXAR_SYSFS_ROOT (default /sys).
#include <QString>
#include <optional>
#include <vector>

#include "platform/platform_export.h"

namespace plat {

struct SerialDeviceEntry {
  QString valueName;
  QString portName;
  QString devicePath;
  bool operator==(const SerialDeviceEntry&) const = default;
};

class PLATFORM_API SerialDeviceMap {
 public:
  static QString mapFile();
  // Map file entries, then real devices; the order is stable.
  static std::vector<SerialDeviceEntry> entries();
  // The entry of a port name, compared without regard to case.
  static std::optional<SerialDeviceEntry> find(const QString& portName);
  // Appends an entry to the map file (locked against concurrent editors).
  // Fails when the port name is already in the map file.
  static bool add(const SerialDeviceEntry& entry, QString* error = nullptr);
  // Removes the map file's entries with this port name and device path;
  // false when there was none or the file could not be rewritten.
  static bool remove(const QString& portName, const QString& devicePath);
  // The lowest n >= from such that "COM<n>" is in no entry.
  static int freePortNumber(int from = 1);
};

}  // namespace plat
