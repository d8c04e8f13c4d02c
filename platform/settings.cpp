#include "platform/settings.h"

#include <QDir>
#include <QSettings>

namespace plat {
namespace {

constexpr char kDwordPrefix[] = "dword:";
// A string that happens to begin like a DWORD is stored behind this marker.
constexpr char kStringPrefix[] = "sz:";

QString configHome() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  if (!xdg.isEmpty()) return QString::fromLocal8Bit(xdg);
  return QDir::homePath() + "/.config";
}

QString settingsKey(const QString& key, const QString& value) {
  QString path = key;
  path.replace('\\', '/');
  while (path.endsWith('/')) path.chop(1);
  return path.isEmpty() ? value : path + '/' + value;
}

QString groupOf(const QString& key) {
  QString path = key;
  path.replace('\\', '/');
  return path;
}

}  // namespace

QString Registry::storeFile() { return configHome() + "/OXAR/OxarXBT.conf"; }


bool Registry::readDword(const QString& key, const QString& value, std::uint32_t* out) {
  QSettings s(storeFile(), QSettings::IniFormat);
  const QVariant v = s.value(settingsKey(key, value));
  if (!v.isValid()) return false;
  const QString text = v.toString();
  if (!text.startsWith(kDwordPrefix)) return false;
  bool ok = false;
  const qulonglong n = text.mid(int(sizeof kDwordPrefix) - 1).toULongLong(&ok, 16);
  if (!ok || n > 0xFFFFFFFFull) return false;
  if (out) *out = static_cast<std::uint32_t>(n);
  return true;
}

bool Registry::writeDword(const QString& key, const QString& value, std::uint32_t data) {
  QSettings s(storeFile(), QSettings::IniFormat);
  s.setValue(settingsKey(key, value), QString("%1%2").arg(kDwordPrefix).arg(data, 8, 16, QChar('0')));
  s.sync();
  return s.status() == QSettings::NoError;
}

bool Registry::readString(const QString& key, const QString& value, QString* out) {
  QSettings s(storeFile(), QSettings::IniFormat);
  const QVariant v = s.value(settingsKey(key, value));
  if (!v.isValid()) return false;
  QString text = v.toString();
  if (text.startsWith(kDwordPrefix)) return false;
  if (text.startsWith(kStringPrefix)) text = text.mid(int(sizeof kStringPrefix) - 1);
  if (out) *out = text;
  return true;
}

bool Registry::writeString(const QString& key, const QString& value, const QString& data) {
  QSettings s(storeFile(), QSettings::IniFormat);
  const bool marked = data.startsWith(kDwordPrefix) || data.startsWith(kStringPrefix);
  s.setValue(settingsKey(key, value), marked ? kStringPrefix + data : data);
  s.sync();
  return s.status() == QSettings::NoError;
}

bool Registry::deleteValue(const QString& key, const QString& value) {
  QSettings s(storeFile(), QSettings::IniFormat);
  const QString k = settingsKey(key, value);
  if (!s.contains(k)) return false;
  s.remove(k);
  s.sync();
  return s.status() == QSettings::NoError;
}

QStringList Registry::valueNames(const QString& key) {
  QSettings s(storeFile(), QSettings::IniFormat);
  s.beginGroup(groupOf(key));
  QStringList names = s.childKeys();
  names.sort();
  return names;
}

QString AppProfile::key(const QString& section) const {
  QString k = "Software\\OXAR\\OxarXBT\\" + program_;
  if (!section.isEmpty()) k += '\\' + section;
  return k;
}

int AppProfile::getInt(const QString& section, const QString& entry, int defaultValue) const {
  std::uint32_t v = 0;
  return Registry::readDword(key(section), entry, &v) ? static_cast<int>(v) : defaultValue;
}

bool AppProfile::writeInt(const QString& section, const QString& entry, int value) const {
  return Registry::writeDword(key(section), entry, static_cast<std::uint32_t>(value));
}

QString AppProfile::getString(const QString& section, const QString& entry, const QString& defaultValue) const {
  QString v;
  return Registry::readString(key(section), entry, &v) ? v : defaultValue;
}

bool AppProfile::writeString(const QString& section, const QString& entry, const QString& value) const {
  return Registry::writeString(key(section), entry, value);
}

}  // namespace plat
