#include "platform/folders.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace plat {
namespace {

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString ensured(const QString& path) {
  if (path.isEmpty()) return {};
  return QDir().mkpath(path) ? QDir::cleanPath(path) : QString();
}

}  // namespace

QString commonAppDataFolder() {
  const QString overridden = env("OXAR_COMMON_APPDATA");
  if (!overridden.isEmpty()) return ensured(overridden);
  if (::access("/var/lib", W_OK) == 0) return "/var/lib";
  const QString xdg = env("XDG_DATA_HOME");
  return ensured(xdg.isEmpty() ? QDir::homePath() + "/.local/share" : xdg);
}

QString documentsFolder() {
  const QString xdg = env("XDG_DOCUMENTS_DIR");
  return ensured(xdg.isEmpty() ? QDir::homePath() + "/Documents" : xdg);
}

QString programFolder() {
  const QFileInfo self(QFile::symLinkTarget("/proc/self/exe"));
  return self.absolutePath();
}

}  // namespace plat
