#include "platform/msgbox_gui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/msgbox.h"

namespace plat {
namespace {

bool present() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // "0": boxes are shown even where nobody sees them (the offscreen
  // platform of the window tests). "1" is handled by the core.
  if (qgetenv("OXAR_HEADLESS") == "0") return true;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

int show(const QString& text, BoxKind kind, const QString& title) {
  QMessageBox box(QMessageBox::NoIcon, title, text,
                  kind == BoxKind::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
  const int pressed = box.exec();
  if (kind == BoxKind::YesNo) return pressed == QMessageBox::Yes ? kIdYes : kIdNo;
  return kIdOk;
}

constexpr BoxDisplay kModalBoxes{&present, &show};

// Installed while the library is loaded. Makes no Qt object: the checks
// above look at the application only when a box is asked for.
struct InstallAtLoad {
  InstallAtLoad() { setBoxDisplay(&kModalBoxes); }
  ~InstallAtLoad() { setBoxDisplay(nullptr); }
} installAtLoad;

}  // namespace

void installModalBoxes() { setBoxDisplay(&kModalBoxes); }

}  // namespace plat
