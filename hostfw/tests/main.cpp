// Test entry: the framework's in-process tests need a Qt Widgets application
// on the offscreen platform; every test process gets its own settings and
// data folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir scratch;
  qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit());
  qputenv("OXAR_COMMON_APPDATA", (scratch.path() + "/common").toLocal8Bit());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
