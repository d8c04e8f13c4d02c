#pragma once
// Symbols of the platform library that its users may call. Everything else
// in the library stays hidden.
#define PLATFORM_API __attribute__((visibility("default")))
