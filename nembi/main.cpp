// nembi: the bench and network setup tool. One window whose view loads the
// recorder interface library at start-up.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/msgbox.h"

namespace {

// Asked for before the window is made, so it works without a display too.
bool asksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (asksForHelp(argc, argv)) {
    std::fputs(
        "Usage: nembi [--help]\n"
        "\n"
        "The bench and network setup tool of the XBT recorders (a window), through\n"
        "the recorder interface library ostrel: Tools > IP management sets a\n"
        "Bandu's network address over USB through its text menu, Tools > Functions\n"
        "calls each recorder function, Tools > Drop runs a whole Pelio drop and\n"
        "plots it. Needs a display.\n",
        stdout);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nembi"));
  plat::setProgramTitle(QStringLiteral("nembi"));
  CMainFrame frame;
  frame.show();
  frame.View()->OnInitialUpdate();
  return QApplication::exec();
}
