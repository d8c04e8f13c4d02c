#pragma once
// A saved XBT profile read back: the CSV and netCDF files xbtdrop writes
// (told apart by their first bytes), into the few items a report or a plot
// needs. Pure reading, no state: any thread may call it. Every file is read
// with bounds (size, rows, dimension lengths), so a huge or garbage file
// gives an error rather than a hang.
#include <QDateTime>
#include <QString>
#include <vector>

namespace xbtreport {

struct Sample {
  double depth = 0;        // metres
  double temperature = 0;  // deg C (a sound-speed profile: m/s, see Profile::soundSpeed)
};

struct Profile {
  QString status;           // "complete", "partial: ...", "recovered: ..." as the file says
  QDateTime launchUtc;      // invalid when unknown
  bool hasPosition = false;
  double latitude = 0, longitude = 0;  // degrees, north and east positive
  QString callSign, cruise, probe;     // empty when unknown; probe as xbtdrop names it (T5, ...)
  int wmoInstrumentCode = -1;          // code table 1770, -1 unknown
  double maxDepth = 0;                 // the depth the drop was set up for
  bool soundSpeed = false;             // an XSV probe: the values are sound speed in m/s
  std::vector<Sample> samples;         // in file order, rows flagged not measured left out
  int leftOut = 0;                     // how many rows were left out
};

// The bounds a file is read within.
inline constexpr qint64 kMaxProfileFileBytes = 64 * 1024 * 1024;
inline constexpr int kMaxProfileSamples = 500000;

// CSV or netCDF, told apart by content; false and a reason on failure.
bool readProfile(const QString& path, Profile* out, QString* error);

// The CSV form from its bytes (exposed for tests and fuzzing).
bool readProfileCsv(const QByteArray& text, Profile* out, QString* error);

}  // namespace xbtreport
