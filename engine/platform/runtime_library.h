// Libraries the engine binds by name at start-up (winmm, ole32, dwmapi, ...).
// On this platform the functions that have a meaning here are provided by the
// platform layer itself; the others are missing, and a missing function
// leaves its feature off.
#pragma once

namespace tesra::platform {

// Returns true when the named library is present.
bool LoadRuntimeLibrary(const char* library);
void UnloadRuntimeLibrary(const char* library);
// The function's address, or null when the library does not offer it.
void* FindRuntimeFunction(const char* library, const char* function);

}  // namespace tesra::platform
