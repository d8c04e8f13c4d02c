#pragma once
// Symbols of the profile library that its users may call. Everything else
// in the library stays hidden.
#define XBTPROFILE_API __attribute__((visibility("default")))
