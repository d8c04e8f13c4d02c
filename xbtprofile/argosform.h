#pragma once
// The compact ARGOS form of an XBT profile: everything a shore station
// needs to rebuild it, in at most the 116 data bytes one ARGOS record
// carries, and never a zero byte (the transmitter server's records are
// text up to their first zero byte). Pure code over bytes; any thread.
// xbtdrop's --send argos and the xbtreport program encode; the program,
// the tests and the fuzz target decode.
//
// Byte 0 is the form byte, 0xB1 (form 1). Every following byte carries 7
// bits of a bit string, most significant first, with its top bit set
// (0x80 | bits), so no byte is ever 0x00. The bit string (fields most
// significant bit first):
//   26 bits  launch time, minutes since 2000-01-01 00:00 UTC (all ones: not known)
//    1 bit   position known
//   18 bits  latitude + 90, thousandths of a degree (0 to 180000)
//   19 bits  longitude + 180, thousandths of a degree (0 to 360000)
//   10 bits  instrument code, code table 1770 (1023: not known)
//    7 bits  recorder code, code table 4770 (127: not known)
//    5 bits  number of levels N (1 to 31)
//   N times:
//     11 bits  depth, whole metres (0 to 2047)
//     12 bits  temperature + 3.00 deg C, hundredths (0 to 4094: -3.00 to 37.94)
// Unused bits of the last byte are zero. 86 + 31 x 23 = 799 bits, 115
// bytes of 7, plus the form byte: 116. Bytes after the form's end that are
// 0x00 (the ARGOS message's padding) are ignored by the decoder.
//
// The levels are the profile's significant depths on a grid of whole metres
// and hundredths of a degree, chosen within a tolerance (0.2 deg C at
// first) that grows by 0.05 deg C until they fit the 31 levels.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "xbtprofile/export.h"
#include "xbtprofile/metadata.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

inline constexpr unsigned char kArgosFormByte = 0xB1;
inline constexpr int kArgosFormMaxBytes = 116;
inline constexpr int kArgosFormMaxLevels = 31;
inline constexpr double kArgosTemperatureStep = 0.01;   // deg C

struct ArgosForm {
  QDateTime launchUtc;  // to the minute; invalid: not known
  bool hasPosition = false;
  double latitude = 0, longitude = 0;
  int instrumentCode = -1, recorderCode = -1;  // -1: not known
  std::vector<Level> levels;
};

struct ArgosChoice {
  double tolerance = 0;     // the tolerance the levels were chosen with
  double largestError = 0;  // the decoded form against the profile on its grid, deg C
  int levels = 0;
};

// The form of a temperature profile; false with the reason (no samples, a
// sound-speed profile, a depth beyond 2047 m, a temperature outside -3.00
// to 37.94 deg C).
XBTPROFILE_API bool encodeArgosForm(const Metadata& meta, const Profile& profile, int recorderCode, double tolerance, QByteArray* bytes,
                     ArgosChoice* choice, QString* error);

// Reads the form; false with the reason.
XBTPROFILE_API bool decodeArgosForm(const QByteArray& bytes, ArgosForm* out, QString* error);

}  // namespace xbtprofile
