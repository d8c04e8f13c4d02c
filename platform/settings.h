#pragma once
// The per-user settings store: registry-style keys with DWORD and string values.
//
// Keys are paths such as "Software\\OXAR\\OxarXBT\\Corvane"; values keep their
// names and their type. The store is one file,
// $XDG_CONFIG_HOME/OXAR/OxarXBT.conf (~/.config when XDG_CONFIG_HOME is
// unset), written through Qt's settings class, so a value written by one
// program is read by the next. DWORDs are kept as "dword:0000002a".
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/platform_export.h"

namespace plat {

class PLATFORM_API Registry {
 public:
  static QString storeFile();

  // False when the value is missing or has the other type.
  static bool readDword(const QString& key, const QString& value, std::uint32_t* out);
  static bool writeDword(const QString& key, const QString& value, std::uint32_t data);
  static bool readString(const QString& key, const QString& value, QString* out);
  static bool writeString(const QString& key, const QString& value, const QString& data);
  static bool deleteValue(const QString& key, const QString& value);
  // Names of the values directly under `key`, in name order.
  static QStringList valueNames(const QString& key);
};

// A program's profile: sections under Software\OXAR\OxarXBT\<program>.
class PLATFORM_API AppProfile {
 public:
  explicit AppProfile(QString program) : program_(std::move(program)) {}
  QString key(const QString& section = {}) const;

  int getInt(const QString& section, const QString& entry, int defaultValue) const;
  bool writeInt(const QString& section, const QString& entry, int value) const;
  QString getString(const QString& section, const QString& entry, const QString& defaultValue = {}) const;
  bool writeString(const QString& section, const QString& entry, const QString& value) const;

 private:
  QString program_;
};

}  // namespace plat
