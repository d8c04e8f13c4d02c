// nembi: the bench and network setup tool. One window whose view loads the
// recorder interface library at start-up.
#include <QApplication>

#include "nembi/mainframe.h"
#include "nembi/pelioifview.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nembi"));
  plat::setProgramTitle(QStringLiteral("nembi"));
  CMainFrame frame;
  frame.show();
  frame.View()->OnInitialUpdate();
  return QApplication::exec();
}
