// colpex: the bench client of the transmitter server corvane. Typed lines go
// out as framed messages, text files as Load commands, and everything the
// server sends is shown as it arrives.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <QTimer>

#include "colpex/mainframe.h"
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
        "Usage: colpex [--help]\n"
        "\n"
        "The bench client of the transmitter server corvane (a window). At start\n"
        "it asks for the server's address, port base and channel; typed lines go\n"
        "out as framed messages (normal or test mode), Send File sends a text\n"
        "file as one Load record, and every frame the server sends is shown as it\n"
        "arrives. Needs a display.\n",
        stdout);
    return 0;
  }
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
