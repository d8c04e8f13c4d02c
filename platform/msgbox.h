#pragma once
// Message boxes, called by programs and libraries on any thread.
//
// This part (in the platform core, Qt Core only) decides where a text goes;
// the box itself comes from the display part in the separate library
// platform_gui (Qt Widgets), which installs itself when it is loaded: the
// programs with windows link it, libraries without windows never do, and a
// library loaded into a program with windows shows its boxes there.
//
// With a display, a modal box with the program's title. Without one (no
// display part loaded, no QApplication, the offscreen or minimal Qt
// platform, or OXAR_HEADLESS=1; OXAR_HEADLESS=0 shows boxes even on the
// offscreen and minimal platforms, for tests) the text goes to standard
// error as "<Program>: <text>" and the call returns at once with the default
// answer (OK, or No for a question). Boxes never nest: while one is open,
// further texts go to standard error instead. A box asked for from a thread
// other than the user-interface thread is shown there later and the call
// returns at once with the default answer.
#include <QString>

#include "platform/platform_export.h"

namespace plat {

enum class BoxKind { Ok, YesNo };
enum BoxAnswer { kIdOk = 1, kIdYes = 6, kIdNo = 7 };

PLATFORM_API int messageBox(const QString& text, BoxKind kind = BoxKind::Ok, const QString& caption = {});
PLATFORM_API bool displayPresent();
// The title of the program's boxes (default: the application name).
PLATFORM_API void setProgramTitle(const QString& title);

// What the display part gives the core: whether boxes can be shown now, and
// a modal box on the user-interface thread that returns the answer (kIdOk,
// kIdYes, kIdNo). Installed by platform_gui; null takes it away.
struct BoxDisplay {
  bool (*present)();
  int (*show)(const QString& text, BoxKind kind, const QString& title);
};
PLATFORM_API void setBoxDisplay(const BoxDisplay* display);

}  // namespace plat
