// Libraries the engine binds by name at start-up (winmm, ole32, dwmapi, ...).
// On this platform the functions that have a meaning here are provided by the
// platform layer itself; the others are missing, and a missing function
// leaves its feature off.
#pragma once

#include <cstdint>

namespace tesra::platform {

// The record timeGetDevCaps fills. The engine calls that function through a
// pointer it looks up by name, so both sides must use this one type: a call
// through a pointer of another function type is undefined.
struct TimeCaps {
  uint32_t periodMin;
  uint32_t periodMax;
};

// Returns true when the named library is present.
bool LoadRuntimeLibrary(const char* library);
void UnloadRuntimeLibrary(const char* library);
// The function's address, or null when the library does not offer it.
void* FindRuntimeFunction(const char* library, const char* function);

}  // namespace tesra::platform
