// The functions of the by-name libraries that exist on this platform. COM,
// desktop composition and the IME have nothing to do here, so they answer as
// a Windows system does when the feature is present but idle.
#include "engine/platform/runtime_library.h"

#include <strings.h>
#include <cstdint>
#include <cstring>

#include "engine/platform/system.h"

namespace tesra::platform {

namespace {

// The four timer functions carry the signatures the caller's function pointers must have, since
// FindRuntimeFunction hands them out as untyped addresses.
uint32_t TimeGetTime() { return MillisecondClock(); }
// 0 means success; any other result of BeginTimerPeriod is folded into 97, the one failure value
// used here.
uint32_t TimeBeginPeriod(uint32_t period) { return BeginTimerPeriod(period) == 0 ? 0 : 97; }
uint32_t TimeEndPeriod(uint32_t period) { return EndTimerPeriod(period) == 0 ? 0 : 97; }
// A null caps or a size below sizeof(TimeCaps) gives 97 and writes nothing. A larger size is
// accepted, but only the two fields are filled.
uint32_t TimeGetDevCaps(TimeCaps* caps, uint32_t size) {
  if (!caps || size < sizeof(TimeCaps)) return 97;
  TimerCaps tc{};
  GetTimerCaps(&tc);
  caps->periodMin = tc.minPeriod;
  caps->periodMax = tc.maxPeriod;
  return 0;
}
int32_t CoInitialize(void*) { return 0; }
void CoUninitialize() {}
int32_t DwmEnableComposition(uint32_t) { return 0; }
int WinnlsEnableIme(void*, int) { return 1; }

struct Entry {
  const char* library;
  const char* function;
  void* address;
};

const Entry kEntries[] = {
    {"winmm.dll", "timeGetTime", reinterpret_cast<void*>(&TimeGetTime)},
    {"winmm.dll", "timeBeginPeriod", reinterpret_cast<void*>(&TimeBeginPeriod)},
    {"winmm.dll", "timeEndPeriod", reinterpret_cast<void*>(&TimeEndPeriod)},
    {"winmm.dll", "timeGetDevCaps", reinterpret_cast<void*>(&TimeGetDevCaps)},
    {"ole32.dll", "CoInitialize", reinterpret_cast<void*>(&CoInitialize)},
    {"ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&CoUninitialize)},
    {"dwmapi.dll", "DwmEnableComposition", reinterpret_cast<void*>(&DwmEnableComposition)},
    {"User32.dll", "WINNLSEnableIME", reinterpret_cast<void*>(&WinnlsEnableIme)},
};

// Wider than kEntries: ws2_32.dll, Imm32.dll and comctl32.dll load successfully, yet every
// function lookup in them returns null.
const char* const kLibraries[] = {"ws2_32.dll",   "Imm32.dll",  "winmm.dll", "ole32.dll",
                                  "comctl32.dll", "dwmapi.dll", "User32.dll"};

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

// Only looks the name up and keeps no count, so UnloadRuntimeLibrary has nothing to undo.
bool LoadRuntimeLibrary(const char* library) {
  for (const char* known : kLibraries) {
    if (SameName(known, library)) return true;
  }
  return false;
}

void UnloadRuntimeLibrary(const char*) {}

// The library name matches in any case, the function name only exactly: "WINMM.DLL" with
// "timeGetTime" is found, with "timegettime" it is null. No earlier LoadRuntimeLibrary call is
// needed.
void* FindRuntimeFunction(const char* library, const char* function) {
  for (const Entry& entry : kEntries) {
    if (SameName(entry.library, library) && strcmp(entry.function, function) == 0) {
      return entry.address;
    }
  }
  return nullptr;
}

}  // namespace tesra::platform
