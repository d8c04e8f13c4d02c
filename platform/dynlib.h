#pragma once
// Run-time linking of the suite's libraries by their own names.
//
// The suite names its libraries "Mesorb.dll", "Mesorb", "ostrel.dll",
// "Grellin.dll", "Grellan.dll"; on this system those are libmesorb.so,
// libostrel.so, libgrellin.so and libgrellan.so. A name is looked for in the
// running program's folder, then in its ../lib, then by the system's ordinary
// search. A name that already looks like a file (contains a '/' or ends in
// ".so") is used as it is.
//
// Reference counting is the loader's: every load takes a reference, every
// free gives one back, and the library is unmapped when none is left.
#include <string>
#include <string_view>

#include "platform/platform_export.h"

namespace plat {

using LibHandle = void*;

// "Mesorb.dll" -> "libmesorb.so".
PLATFORM_API std::string libraryFileName(std::string_view suiteName);
// Loads the library (another reference when it is loaded already). Null on failure.
PLATFORM_API LibHandle loadLibrary(const char* name);
// The handle of a library that is loaded already, without taking a reference. Null if not loaded.
PLATFORM_API LibHandle findLoadedLibrary(const char* name);
// The address of an exported function or data object, or null.
PLATFORM_API void* getProcAddress(LibHandle lib, const char* symbol);
// Gives back one reference.
PLATFORM_API bool freeLibrary(LibHandle lib);
// Gives back every reference, so the library is unmapped (unless another
// library it was loaded with still needs it).
PLATFORM_API void unloadLibraryCompletely(LibHandle lib);
// Text of the last failure of the calls above on this thread.
PLATFORM_API std::string lastLibraryError();

}  // namespace plat
