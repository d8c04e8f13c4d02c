// Entry of the window tests: a QApplication on the offscreen display, with
// the suite's message boxes shown (so that the tests answer them).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("OXAR_HEADLESS", "0");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
