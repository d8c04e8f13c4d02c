#pragma once
// A saved XBT profile read back: the CSV and netCDF files xbtdrop writes
// (told apart by their first bytes), into the profile model (metadata and
// rows) they were written from. Pure reading, no state: any thread may
// call it; xbtreport, xbtview and the tests do.
//
// Every file is checked before it is trusted: its size, each line's length,
// the number of metadata lines and of columns before a line is split, the
// netCDF variables' types, shapes and lengths before one is read, that the
// data the header promises is in the file, and that no value the writer
// never wrote (a fill value, a flag outside 0 to 3) is taken for a
// measurement. Memory stays a small multiple of the file's size. What does
// not hold is refused with the reason.
#include <QByteArray>
#include <QString>

#include "xbtprofile/export.h"
#include "xbtprofile/metadata.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

// The bounds a file is read within.
inline constexpr qint64 kMaxProfileFileBytes = 64 * 1024 * 1024;
// A drop's samples come at 10 a second and the deepest probe is down in
// minutes: 100000 is hours of samples.
inline constexpr int kMaxProfileSamples = 100000;
inline constexpr int kMaxCsvLineBytes = 4096;
inline constexpr int kMaxMetadataLines = 200;
inline constexpr int kMaxCsvColumns = 32;

// A file read back: what it says of the drop, its rows (not measured ones
// too, flagged), and how many CSV rows could not be read and were left out.
struct SavedProfile {
  Metadata meta;
  Profile profile;
  int unreadRows = 0;
};

// CSV or netCDF, told apart by content; false and a reason on failure.
XBTPROFILE_API bool readProfile(const QString& path, SavedProfile* out, QString* error);

// The two forms from their bytes (the fuzz targets and the tests call these).
XBTPROFILE_API bool readProfileCsv(const QByteArray& text, SavedProfile* out, QString* error);
XBTPROFILE_API bool readProfileNetcdf(const QByteArray& bytes, SavedProfile* out, QString* error);

// True when the bytes begin as a netCDF file does (classic, 64-bit offset,
// CDF-5 or HDF5-based).
XBTPROFILE_API bool looksLikeNetcdf(const QByteArray& head);

}  // namespace xbtprofile
