#pragma once
// The server programs' command line: what it asks for, how it is read, and
// the usage text. Called once by CTamselApp::RunProgram on the main thread,
// before any Qt application exists.
#include <QString>
#include <QStringList>

#include "hostfw/programvalues.h"

namespace hostfw {

// What the command line asks for.
struct StartOptions {
  bool headless = false;
  bool verbose = false;
  bool logData = false;   // headless output keeps the DATA lines of a drop
  int port = -1;          // -1: the program's own port
  QString listenAddress;  // empty: every local address
};

// What the program is to do with the options read.
enum class CommandLineAction { Run, Help, Version };

// Reads the command line (without the program name). False on an error,
// with its text.
bool ParseCommandLine(const QStringList& args, StartOptions* options, CommandLineAction* action, QString* error);
QString Usage(const QString& program, const ProgramValues& values);

}  // namespace hostfw
