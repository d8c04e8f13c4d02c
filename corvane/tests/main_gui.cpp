// Entry of the in-process tests (and of the screenshots): corvane's document, transmitter and dialogs
// in a Qt Widgets application on the offscreen platform. The test process
// lives in a private world of its own (settings and data folders, serial
// device map, named-mutex namespace), which goes at the end.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/tests/support/world.h"

namespace {
const oxartest::World* theWorld = nullptr;
}  // namespace

// The test process's world, for the simulators a test starts in it.
const oxartest::World& GuiWorld() { return *theWorld; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    const oxartest::World world(1.0, QStringLiteral("corvane-gui"));
    theWorld = &world;
    world.enter();
    // The tests run offscreen; the screenshots on the display they are given.
    if (!qEnvironmentVariableIsSet("CORVANE_SHOTS_DIR")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
