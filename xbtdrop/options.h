#pragma once
// xbtdrop's command line: read once by main() on the main thread into
// Options, which the session then only reads.
#include <QString>
#include <QStringList>
#include <optional>

#include "xbtprofile/metadata.h"
#include "xbtprofile/probes.h"

namespace xbtdrop {

// The probe table and the position are the profile library's.
using xbtprofile::FindProbe;
using xbtprofile::IsSoundVelocityProbe;
using xbtprofile::CoefficientText;
using xbtprofile::InstrumentCode;
using xbtprofile::NormaliseB;
using xbtprofile::Position;
using xbtprofile::ProbeNames;

enum class Mode { Drop, Recover, Abort };

struct Options {
  Mode mode = Mode::Drop;
  QString host = QStringLiteral("127.0.0.1");
  int port = 58295;
  // "Hardware query" (Pelio on USB), "Hardware query - B" (Bandu on USB) or
  // "Hardware query - N <address>" (Bandu on the network).
  QString hardwareQuery = QStringLiteral("Hardware query");
  QString probe = QStringLiteral("DEEPBLUE");
  bool probeGiven = false;
  double a = 6.691;    // depth = a t - b t^2, metres after t seconds
  double b = 0.00225;
  bool coefficientsGiven = false;
  QString coefficientsNote;  // how a negative B was read
  double depth = 760.0;
  QString output;      // file, or an existing folder; empty: the current folder
  bool csv = true, netcdf = false;
  // --position: a fixed position, or none at all; otherwise gpsd is asked.
  std::optional<Position> position;
  bool noPosition = false;
  QString gpsdHost = QStringLiteral("localhost");
  QString gpsdPort = QStringLiteral("2947");
  QString ship, cruise;          // empty: the ones remembered in the settings
  bool shipGiven = false, cruiseGiven = false;
  int insertTimeoutS = 300;
  int timeoutS = 60;
  int connectTimeoutS = 3;  // a refused connection is tried again this long (the client library's window)
  // Ship to shore (sender.*): the report sent after the drop, or the outbox.
  QString send;                  // "iridium", "argos"; empty: nothing sent
  bool sendOutbox = false;       // --send-outbox: only the outbox, no drop
  QString corvaneHost = QStringLiteral("127.0.0.1");
  int corvanePort = 58296;
  int recorderCode = 99;         // code table 4770 (99: not known)
  QString outbox;                // empty: "outbox" beside the profiles
  bool version = false;
};

// Reads the arguments (without the program name). False with the reason on
// a usage error; `help` when --help was asked for.
bool Parse(const QStringList& args, Options* options, bool* help, QString* error);
// Takes the probe's standard coefficients unless --coefficients gave them;
// false with the reason when the probe has none (a drop needs them).
bool ApplyProbeDefaults(Options* o, QString* error);
// The instrument code (code table 1770) the profile records: the probe's
// when its standard equation is used; with --coefficients, the code of the
// probe's row those coefficients are (the older equation's too), or 0.
int RecordedInstrumentCode(const Options& o);
QString Usage();

}  // namespace xbtdrop
