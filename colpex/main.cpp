// colpex: the bench client of the transmitter server corvane. Typed lines go
// out as framed messages, text files as Load commands, and everything the
// server sends is shown as it arrives.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <QTimer>

#include "colpex/mainframe.h"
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
        "Usage: colpex [--help | --version]\n"
        "\n"
        "The bench client of the transmitter server corvane (a window). At start\n"
        "it asks for the server's address, port base and channel; typed lines go\n"
        "out as framed messages (normal or test mode), Send File sends a text\n"
        "file as one Load record, and every frame the server sends is shown as it\n"
        "arrives. Needs a display.\n"
        "\n"
        "  --version  print the suite's version and end\n",
        stdout);
    return 0;
  }
  if (asksFor(argc, argv, "--version", nullptr)) {
    std::printf("%s\n", plat::VersionLine(QStringLiteral("colpex")).toLocal8Bit().constData());
    return 0;
  }
  // Qt ends the process (abort) on a display that does not answer: look first.
  if (const QString missing = plat::displayMissing(); !missing.isEmpty()) {
    std::fprintf(stderr, "colpex: %s; colpex has windows only and needs a display\n", qPrintable(missing));
    return 1;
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
