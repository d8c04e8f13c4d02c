// colpex: the bench client of the transmitter server corvane. Typed lines go
// out as framed messages, text files as Load commands, and everything the
// server sends is shown as it arrives.
#include <QApplication>
#include <QTimer>

#include "colpex/mainframe.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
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
