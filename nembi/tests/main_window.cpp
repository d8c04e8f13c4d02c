// Entry of the window tests: nembi's window in a Qt Widgets application on
// the offscreen display (or, for the screenshots, on the display given),
// in a private world at time scale 0.2 shared with the recorder simulators.
// The recorder interface library is held loaded for the whole run, so the
// windows of the tests load and release it without unloading it.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dynlib.h"
#include "platform/tests/support/world.h"

const oxartest::World* gWorld = nullptr;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    const oxartest::World world(0.2, QStringLiteral("nembi"));
    world.enter();
    gWorld = &world;
    if (qEnvironmentVariableIsEmpty("NEMBI_SHOTS_DIR")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    plat::LibHandle held = plat::loadLibrary("ostrel.dll");
    result = RUN_ALL_TESTS();
    if (held) plat::freeLibrary(held);
  }
  return result;
}
