// Test entry: the framework's in-process tests need a Qt Widgets application
// on the offscreen platform; every test process gets a private world of its
// own (settings and data folders, named mutexes).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/tests/support/world.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const oxartest::World world(1.0, QStringLiteral("hostfw"));
  world.enter();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
