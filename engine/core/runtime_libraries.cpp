// Binding of the by-name libraries through the platform layer.
#include "engine/core/runtime_libraries.h"

#include "engine/platform/runtime_library.h"

namespace tesra::core {

namespace {

// Static storage starts zeroed: no library bound and each function null until a bind call fills
// it.
BoundLibraries libraries;

template <typename Function>
void Take(Function*& slot, const char* library, const char* name) {
  // The found address simply takes the slot's type, so the signature declared in BoundLibraries
  // has to match the real function.
  slot = reinterpret_cast<Function*>(platform::FindRuntimeFunction(library, name));
}

void Bind(bool& bound, const char* library) {
  // A bound library is not loaded twice; a failed load leaves the flag false, so a later call
  // tries again.
  if (bound) return;
  bound = platform::LoadRuntimeLibrary(library);
}

}  // namespace

BoundLibraries& Libraries() { return libraries; }

void BindCoreLibraries() {
  Bind(libraries.ws2_32, "ws2_32.dll");
  Bind(libraries.imm32, "Imm32.dll");
  // The outer test skips repeated lookups once winmm is bound, the inner one skips them when
  // loading failed.
  if (!libraries.winmm) {
    Bind(libraries.winmm, "winmm.dll");
    if (libraries.winmm) {
      Take(libraries.timeGetTime, "winmm.dll", "timeGetTime");
      Take(libraries.timeBeginPeriod, "winmm.dll", "timeBeginPeriod");
      Take(libraries.timeEndPeriod, "winmm.dll", "timeEndPeriod");
      Take(libraries.timeGetDevCaps, "winmm.dll", "timeGetDevCaps");
    }
  }
  if (!libraries.ole32) {
    Bind(libraries.ole32, "ole32.dll");
    if (libraries.ole32) {
      Take(libraries.CoInitialize, "ole32.dll", "CoInitialize");
      Take(libraries.CoUninitialize, "ole32.dll", "CoUninitialize");
    }
  }
  Bind(libraries.comctl32, "comctl32.dll");
}

void BindLateLibraries() {
  if (!libraries.dwmapi) {
    Bind(libraries.dwmapi, "dwmapi.dll");
    if (libraries.dwmapi)
      Take(libraries.DwmEnableComposition, "dwmapi.dll", "DwmEnableComposition");
  }
  if (!libraries.user32) {
    Bind(libraries.user32, "User32.dll");
    if (libraries.user32) Take(libraries.WINNLSEnableIME, "User32.dll", "WINNLSEnableIME");
  }
}

void UnloadLibraries() {
  // The late libraries go first, then the core ones in the order they were bound.
  const char* const order[] = {"dwmapi.dll", "User32.dll", "ws2_32.dll",  "Imm32.dll",
                               "winmm.dll",  "ole32.dll",  "comctl32.dll"};
  for (const char* library : order) platform::UnloadRuntimeLibrary(library);
  // Clearing the flags as well as the functions lets a later start-up bind everything again.
  libraries = BoundLibraries{};
}

}  // namespace tesra::core
