// nembi: the bench and network setup tool. One window whose view loads the
// recorder interface library at start-up.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/version.h"

namespace {

// Asked for before the window is made, so it works without a display too.
bool asksFor(int argc, char** argv, const char* option, const char* shortForm) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0 || (shortForm && std::strcmp(argv[i], shortForm) == 0)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (asksFor(argc, argv, "--help", "-h")) {
    std::fputs(
        "Usage: nembi [--help | --version]\n"
        "\n"
        "The bench and network setup tool of the XBT recorders (a window), through\n"
        "the recorder interface library ostrel: Tools > IP management sets a\n"
        "Bandu's network address over USB through its text menu, Tools > Functions\n"
        "calls each recorder function, Tools > Drop runs a whole Pelio drop and\n"
        "plots it. Needs a display.\n"
        "\n"
        "  --version  print the suite's version and end\n",
        stdout);
    return 0;
  }
  if (asksFor(argc, argv, "--version", nullptr)) {
    std::printf("%s\n", plat::VersionLine(QStringLiteral("nembi")).toLocal8Bit().constData());
    return 0;
  }
  // Qt ends the process (abort) on a display that does not answer: look first.
  if (const QString missing = plat::displayMissing(); !missing.isEmpty()) {
    std::fprintf(stderr, "nembi: %s; nembi has windows only and needs a display\n", qPrintable(missing));
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nembi"));
  plat::setProgramTitle(QStringLiteral("nembi"));
  CMainFrame frame;
  frame.show();
  frame.View()->OnInitialUpdate();
  return QApplication::exec();
}
