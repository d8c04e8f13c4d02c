// colpex: the bench client of the transmitter server corvane. Typed lines go
// out as framed messages, text files as Load commands, and everything the
// server sends is shown as it arrives.
#include <QApplication>
#include <QTimer>

#include "colpex/mainframe.h"
#include "platform/display.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kUsage =
    "Usage: colpex [--help | --version]\n"
    "\n"
    "The bench client of the transmitter server corvane (a window). At start\n"
    "it asks for the server's address, port base and channel; typed lines go\n"
    "out as framed messages (normal or test mode), Send File sends a text\n"
    "file as one Load record, and every frame the server sends is shown as it\n"
    "arrives. Needs a display.\n"
    "\n"
    "  --version  print the suite's version and end\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int end = plat::startWindowProgram(argc, argv, "colpex", kUsage); end >= 0) return end;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Colpex"));
  plat::setProgramTitle(QStringLiteral("Colpex"));
  CColpexFrame frame;
  frame.show();
  // The set-up at start: without a connection the program ends.
  QTimer::singleShot(0, &frame, [&] {
    if (!frame.OnFileNew()) QApplication::quit();
  });
  return QApplication::exec();
}
