#pragma once
// Whether the display the environment names can be reached, asked before a
// program makes its Qt application: Qt's display plugins end the process
// (abort) when the display they are given does not answer, so a program
// that can run without a window looks first and chooses, and a program
// that cannot says so and ends.
//
// Called on the main thread before any Qt application exists; each check of
// a display is bounded (a server that does not accept within the bound
// counts as not answering).
#include <QString>

#include "platform/platform_export.h"

namespace plat {

enum class DisplayState {
  None,         // no display is named (no QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY)
  Unreachable,  // a display is named, and nothing answers on it
  Answers,      // a display answers, or QT_QPA_PLATFORM names a platform without a server (offscreen, ...)
};

struct DisplayCheck {
  DisplayState state = DisplayState::None;
  QString name;  // the display named ("DISPLAY=:99"), for messages
};

// Looks at QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY: a Wayland
// compositor's socket or an X server (its Unix socket, or TCP port 6000 + n
// on a named host) that accepts a connection within `ms` answers. Only the
// connection is tried: an X server that would refuse the program's
// credentials still counts as answering.
PLATFORM_API DisplayCheck checkDisplay(int ms = 2000);

// For a program with windows only: empty when a display answers, else why
// not ("no display is set (DISPLAY, WAYLAND_DISPLAY)", "DISPLAY=:99 does
// not answer"), for the program's own message.
PLATFORM_API QString displayMissing(int ms = 2000);

// The start of a program with windows only, before its Qt application
// exists: --help (or -h) prints `usage`, --version the suite's version
// line, both without a display; a display that is missing or does not
// answer is said on standard error ("<program>: DISPLAY=:99 does not
// answer; <program> needs a display"). The exit code to end with, or -1
// to go on and make the windows.
PLATFORM_API int startWindowProgram(int argc, char** argv, const char* program, const char* usage);

}  // namespace plat
