#pragma once
// What a profile records about its drop besides the rows: who, where, when,
// with which probe, recorder and equation, and whether it is whole. Filled
// by xbtdrop's session on its main thread, written by the CSV and netCDF
// writers, filled again from a file by the reader (profilefile.*) and read
// by the report codecs. Plain values; any thread.
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "xbtprofile/export.h"

namespace xbtprofile {

struct Position {
  double latitude = 0, longitude = 0;  // decimal degrees, north and east positive
};

// How the profile ended.
enum class Status { Recording, Complete, Partial, Recovered };

struct XBTPROFILE_API Metadata {
  QDateTime launchUtc;                 // invalid: not known (a recovered drop)
  std::optional<Position> position;
  QString positionSource;              // "--position", "gpsd HOST:PORT" or "none (why)"
  QString ship, cruise;
  QString probe;
  int wmoCode = 0;                     // code table 1770; 0: none
  QString probeType;                   // the table's name for it
  double a = 0, b = 0;                 // z = a t - b t^2
  QString coefficientsSource;
  double maxDepth = 0;
  QString recorder;                    // the hardware query's answer, e.g. "PELIO hardware present"
  QString hardware, serialNumber, firmware;  // from "Serial Number"; empty: not known
  QString timeStampMode;               // "sample" or "process"; empty: not known
  QString software;                    // "xbtdrop <version>"
  Status status = Status::Recording;
  QString statusReason;                // why a partial profile ended

  // The status as one word and, for a partial profile, its reason.
  QString StatusText() const;
  // Every item as (key, text), in the order the files list them.
  std::vector<std::pair<QString, QString>> Items() const;
};

// The keys Items() gives, in its order.
XBTPROFILE_API const std::vector<QString>& MetadataKeys();
// The metadata of (key, text) pairs as Items() gives them (a file's head or
// attributes): each item read back into its field, "unknown" and items
// missing or unreadable leaving the field as it is by default.
XBTPROFILE_API Metadata MetadataFromItems(const std::map<QString, QString>& items);

// Reads the "Serial Number" answer: "Hardware = <name>.<model>, s/n =
// <serial>, Firmware = <version>\r\nCal1 = ...". False when it is not one.
XBTPROFILE_API bool ParseSerialAnswer(const QString& answer, QString* hardware, QString* serial, QString* firmware);

}  // namespace xbtprofile
