#pragma once
// Message boxes.
//
// With a display, a modal box with the program's title. In a headless
// program (no QApplication, the offscreen or minimal Qt platform, or
// OXAR_HEADLESS=1; OXAR_HEADLESS=0 shows boxes even on the offscreen and
// minimal platforms, for tests) the text goes to standard error and the call returns at
// once with the default answer (OK, or No for a question). Boxes never nest:
// while one is open, further texts go to standard error instead. A box asked
// for from a thread other than the user-interface thread is shown there later
// and the call returns at once with the default answer.
#include <QString>

#include "platform/platform_export.h"

namespace plat {

enum class BoxKind { Ok, YesNo };
enum BoxAnswer { kIdOk = 1, kIdYes = 6, kIdNo = 7 };

PLATFORM_API int messageBox(const QString& text, BoxKind kind = BoxKind::Ok, const QString& caption = {});
PLATFORM_API bool displayPresent();
// The title of the program's boxes (default: the application name).
PLATFORM_API void setProgramTitle(const QString& title);

}  // namespace plat
