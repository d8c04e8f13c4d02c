// Entry of the in-process tests: sondrel's document, instrument and dialogs
// in a Qt Widgets application on the offscreen platform, with the recorder
// interface library loaded by name from the build. Every test process has
// its own settings and data folders, serial device map, empty sysfs and
// named-mutex namespace, whose mutexes go at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/namedmutex.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir scratch;
  QDir().mkpath(scratch.path() + "/sys");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit());
  qputenv("OXAR_COMMON_APPDATA", (scratch.path() + "/common").toLocal8Bit());
  qputenv("OXAR_SERIAL_MAP", (scratch.path() + "/serialcomm.map").toLocal8Bit());
  qputenv("OXAR_SYSFS_ROOT", (scratch.path() + "/sys").toLocal8Bit());
  const QByteArray ns = QByteArray("sondrel-gui-test-") + QByteArray::number(getpid());
  qputenv("OXAR_IPC_NAMESPACE", ns);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int result = RUN_ALL_TESTS();
  plat::NamedMutex::removeNamespace(ns.toStdString());
  return result;
}
