#pragma once
// The WMO FM 63 BATHY report (JJVV) of an XBT profile, built and read back.
// Pure code over text; any thread. The xbtreport program and xbtdrop's
// --send (from the profile in memory) call encodeBathy; decodeBathy serves the program's decode, the
// tests and the fuzz target.
//
// The form written (WMO-No. 306, FM 63-XI Ext. BATHY):
//   JJVV YYMMJ GGgg/ QcLaLaLaLaLa LoLoLoLoLoLo
//   88888 IXIXIXXRXR zzTTT zzTTT ... 999zz zzTTT ... D....D=
//   YY day, MM month, J the year's units digit, GGgg hour and minute of the
//   launch (UTC); "/" in place of iu: the wind and air temperature groups
//   are left out. Qc quadrant (1 N/E, 3 S/E, 5 S/W, 7 N/W), latitude and
//   longitude in thousandths of a degree. k1 = 8: values at significant
//   depths (code table 2262; 7, standard or selected depths, is read too). IXIXIX instrument and fall-rate equation (code table 1770),
//   XRXR recorder (code table 4770), "///" or "//" when not known. zz the
//   depth in whole metres modulo 100, the hundreds given by the 999zz group
//   that precedes the first level of each new hundred; TTT the temperature
//   in tenths of a degree Celsius, 500 added to the absolute value of a
//   negative one (-1.5 is 515). Sections 3 (66666) and the bottom group
//   00000 are not written; the decoder skips them. The report ends with the
//   ship's call sign and "=".
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "xbtprofile/export.h"
#include "xbtprofile/metadata.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

// The recorder code written when none is given: code table 4770 has no
// entry for this suite's recorders, and 99 is the table's "unknown".
inline constexpr int kDefaultRecorderCode = 99;
// The tolerance of the significant depths, deg C.
inline constexpr double kDefaultTolerance = 0.2;
// Regulation 63.3.2: at most this many levels in the upper 500 m.
inline constexpr int kMaxLevelsUpper500 = 20;
// No report is longer than this; the decoder refuses a longer text unread.
inline constexpr int kMaxBathyChars = 100000;

struct BathyOptions {
  QString callSign;                         // empty: the profile's, which must then be known
  int recorderCode = kDefaultRecorderCode;  // 0 to 99, -1 not known ("//")
  double tolerance = kDefaultTolerance;
};

// What a BATHY report holds.
struct Bathy {
  QDateTime launchUtc;  // to the minute
  double latitude = 0, longitude = 0;
  int instrumentCode = -1, recorderCode = -1;  // -1: not known
  std::vector<Level> levels;                  // depth (m), temperature (0.1 deg C)
  bool bottom = false;                         // the 00000 group: the last level is the bottom
  QString callSign;
};

// What the encoder chose, for the program to say.
struct BathyChoice {
  double tolerance = 0;       // the tolerance the levels were chosen with
  double largestError = 0;    // the decoded report against the profile on the report's grid, deg C
  int levels = 0;
};

// The report of a temperature profile (its measured rows, MeasuredLevels); false with the reason (no samples, a
// sound-speed profile, no launch time, no position, no call sign, a value the
// code cannot carry). The levels are the significant depths of the profile
// on the report's grid (whole metres, tenths of a degree), chosen within
// `tolerance`; when more than 20 fall in the upper 500 m the tolerance grows
// by 0.05 deg C until they fit.
XBTPROFILE_API bool encodeBathy(const Metadata& meta, const Profile& profile, const BathyOptions& options, QString* report, BathyChoice* choice,
                 QString* error);

// Reads a report (groups separated by any white space, "=" at the end
// optional). The year is the one ending in J nearest `near` (not after
// it by more than a year; from year 1 on). The last group must be a call
// sign (letters and digits, at least one letter), so a report cut short
// in its levels is refused. False with the reason.
XBTPROFILE_API bool decodeBathy(const QString& text, const QDate& near, Bathy* out, QString* error);

}  // namespace xbtprofile
