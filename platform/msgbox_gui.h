#pragma once
// The display part of the message boxes (library platform_gui, Qt Widgets):
// real modal boxes for the programs with windows. Loading the library
// installs it into the core's plat::messageBox (msgbox.h), so a program only
// has to link it; installModalBoxes() does the same explicitly. Called on
// the user-interface thread, or at load.
#include "platform/platform_export.h"

namespace plat {

PLATFORM_API void installModalBoxes();

}  // namespace plat
