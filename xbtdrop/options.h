#pragma once
// xbtdrop's command line.
#include <QString>
#include <QStringList>

namespace xbtdrop {

struct Options {
  QString host = QStringLiteral("127.0.0.1");
  int port = 58295;
  // "Hardware query" (Pelio on USB), "Hardware query - B" (Bandu on USB) or
  // "Hardware query - N <address>" (Bandu on the network).
  QString hardwareQuery = QStringLiteral("Hardware query");
  QString probe = QStringLiteral("DEEPBLUE");
  double a = 6.691;    // depth = a t - b t^2, metres after t seconds
  double b = 0.00225;
  double depth = 760.0;
  QString output;      // file, or an existing folder; empty: the current folder
  int insertTimeoutS = 300;
  int timeoutS = 60;
  int connectTimeoutS = 10;
};

// The probe names the recorder interface library knows.
const QStringList& ProbeNames();
// Sound-velocity probes (the others measure temperature).
bool IsSoundVelocityProbe(const QString& probe);

// Reads the arguments (without the program name). False with the reason on
// a usage error; `help` when --help was asked for.
bool Parse(const QStringList& args, Options* options, bool* help, QString* error);
QString Usage();

}  // namespace xbtdrop
