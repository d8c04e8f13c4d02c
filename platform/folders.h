#pragma once
// Well-known folders. Each is created on demand; an empty text means it could
// not be created.
#include <QString>

#include "platform/platform_export.h"

namespace plat {

// Machine-wide application data (lock files, the Iridium activity log):
// $OXAR_COMMON_APPDATA when set, else /var/lib when writable, else the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share).
PLATFORM_API QString commonAppDataFolder();
// The user's documents: $XDG_DOCUMENTS_DIR, else ~/Documents.
PLATFORM_API QString documentsFolder();
// The folder of the running program.
PLATFORM_API QString programFolder();

}  // namespace plat
