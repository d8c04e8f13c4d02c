#pragma once
// uplink's command line.
#include <QString>
#include <QStringList>

namespace uplink {

enum class Mode { Transmit, Status, CheckMailbox };

struct Options {
  Mode mode = Mode::Transmit;
  QString host = QStringLiteral("127.0.0.1");
  int port = 58296;
  QString kind = QStringLiteral("Iridium");  // "Iridium" or "ARGOS", as sent in Configure
  bool ascii = false;                        // Iridium messages without header
  bool configure = true;                     // send Configure before the work
  QString label;                             // empty: the file's name, or "stdin"
  QString position;                          // empty: corvane's default position
  QString input;                             // file to send; "-" or empty: standard input
  int attempts = 3;                          // failed exchanges in a row before giving up; 0 never
  int timeoutS = 0;                          // longest silence of corvane; 0: by kind (below)
  int connectTimeoutS = 3;                   // a refused connection is tried again this long
  QString program = QStringLiteral("uplink");  // names the failures on standard error
};

// The longest silence of corvane by default: an Iridium exchange reports
// every stage within a minute; a WildCat is heard at every slot, and its
// silence is reported after 200 s.
inline constexpr int kIridiumTimeoutS = 120;
inline constexpr int kArgosTimeoutS = 300;

// The most data bytes corvane keeps in one record.
inline constexpr int kMaxRecordBytes = 8101;
inline constexpr int kMaxLabel = 48;
inline constexpr int kMaxPosition = 10;

// Reads the arguments (without the program name). False with the reason on
// a usage error; `help` when --help was asked for.
bool Parse(const QStringList& args, Options* options, bool* help, QString* error);
QString Usage();

}  // namespace uplink
