#pragma once
// The netCDF form of a profile: one profile per file, following the CF
// conventions (featureType "profile"): the samples along one dimension,
// depth, temperature or sound speed and the raw value with their standard
// names and units, the launch time and position as scalar coordinates, and
// the metadata as global attributes. Written once, when the drop has ended,
// by xbtdrop's session on its main thread; read back by profilefile.*.
#include <QString>

#include "xbtprofile/metadata.h"
#include "xbtprofile/export.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

// Writes the file under a temporary name and links it to `path`, which must
// not exist; false with the reason.
XBTPROFILE_API bool WriteNetcdf(const QString& path, const Metadata& meta, const Profile& profile, QString* error);

}  // namespace xbtprofile
