// nembi: the bench and network setup tool. One window whose view loads the
// recorder interface library at start-up.
#include <QApplication>

#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/display.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kUsage =
    "Usage: nembi [--help | --version]\n"
    "\n"
    "The bench and network setup tool of the XBT recorders (a window), through\n"
    "the recorder interface library ostrel: Tools > IP management sets a\n"
    "Bandu's network address over USB through its text menu, Tools > Functions\n"
    "calls each recorder function, Tools > Drop runs a whole Pelio drop and\n"
    "plots it. Needs a display.\n"
    "\n"
    "  --version  print the suite's version and end\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int end = plat::startWindowProgram(argc, argv, "nembi", kUsage); end >= 0) return end;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nembi"));
  plat::setProgramTitle(QStringLiteral("nembi"));
  CMainFrame frame;
  frame.show();
  frame.View()->OnInitialUpdate();
  return QApplication::exec();
}
