#pragma once
// uplink's command line.
#include <QString>
#include <QStringList>

#include "xbtclient/corvanejob.h"

namespace uplink {

using Mode = xbtclient::CorvaneWork;

// The work for corvane (the client library's settings) and where the
// record comes from.
struct Options : xbtclient::CorvaneJobSettings {
  Options() { timeoutS = 0; }
  QString input;  // file to send; "-" or empty: standard input
  // timeoutS 0: by kind (xbtclient::kIridiumTimeoutS, kArgosTimeoutS);
  // label empty: the file's name, or "stdin".
};

using xbtclient::kArgosTimeoutS;
using xbtclient::kIridiumTimeoutS;
using xbtclient::kMaxLabel;
using xbtclient::kMaxPosition;
using xbtclient::kMaxRecordBytes;

// Reads the arguments (without the program name). False with the reason on
// a usage error; `help` when --help was asked for.
bool Parse(const QStringList& args, Options* options, bool* help, QString* error);
QString Usage();

}  // namespace uplink
