#pragma once
// The suite's one version number, set by the build (the project's VERSION in
// the top CMakeLists.txt), for every program's --version. The About boxes
// keep their own texts; this is the number of the build a technician
// installed.
#include <QString>

#include "platform/platform_export.h"

namespace plat {

// "0.1.0": the suite's version.
PLATFORM_API QString SuiteVersion();

// "<program> (OxarXBT) 0.1.0", the first line --version prints.
PLATFORM_API QString VersionLine(const QString& program);

}  // namespace plat
