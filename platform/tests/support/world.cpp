#include "platform/tests/support/world.h"

#include <QDir>
#include <QFileInfo>

#include "platform/namedmutex.h"

#ifndef OXAR_BUILD_DIR
#error OXAR_BUILD_DIR names the build tree
#endif

namespace oxartest {

World::World(double timeScale, const QString& name)
    : timeScale_(timeScale), namespace_(QStringLiteral("%1-test-%2").arg(name, QFileInfo(dir_.path()).fileName())) {
  QDir().mkpath(path(QStringLiteral("sys")));
  QDir().mkpath(path(QStringLiteral("config")));
  QDir().mkpath(path(QStringLiteral("common")));
}

World::~World() { plat::NamedMutex::removeNamespace(namespace_.toStdString()); }

QString World::lockFile(const QString& fileName) const {
  return path(QStringLiteral("common/Oxar/OxarXBT/")) + fileName;
}

QProcessEnvironment World::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), path(QStringLiteral("common")));
  env.insert(QStringLiteral("OXAR_SERIAL_MAP"), serialMap());
  env.insert(QStringLiteral("OXAR_SYSFS_ROOT"), path(QStringLiteral("sys")));
  env.insert(QStringLiteral("OXAR_IPC_NAMESPACE"), namespace_);
  env.insert(QStringLiteral("OXAR_TIME_SCALE"), QString::number(timeScale_));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("LD_LIBRARY_PATH"));
  return env;
}

void World::enter() const {
  qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
  qputenv("OXAR_COMMON_APPDATA", path(QStringLiteral("common")).toLocal8Bit());
  qputenv("OXAR_SERIAL_MAP", serialMap().toLocal8Bit());
  qputenv("OXAR_SYSFS_ROOT", path(QStringLiteral("sys")).toLocal8Bit());
  qputenv("OXAR_IPC_NAMESPACE", namespace_.toLocal8Bit());
  qputenv("OXAR_TIME_SCALE", QByteArray::number(timeScale_));
}

QString buildFile(const QString& relative) { return QStringLiteral(OXAR_BUILD_DIR "/") + relative; }

}  // namespace oxartest
