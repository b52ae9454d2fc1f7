// The run-time libraries the engine binds by name and the functions it takes
// from them. A function the library does not offer stays null and its
// feature stays off.
#pragma once

#include <cstdint>

#include "engine/platform/runtime_library.h"

namespace tesra::core {

// The platform's own record: timeGetDevCaps is called with exactly the type
// its definition takes.
using TimeCaps = platform::TimeCaps;

struct BoundLibraries {
  bool ws2_32, imm32, winmm, ole32, comctl32, dwmapi, user32;
  // winmm
  uint32_t (*timeGetTime)();
  uint32_t (*timeBeginPeriod)(uint32_t);
  uint32_t (*timeEndPeriod)(uint32_t);
  uint32_t (*timeGetDevCaps)(TimeCaps*, uint32_t);
  // ole32
  int32_t (*CoInitialize)(void*);
  void (*CoUninitialize)();
  // dwmapi
  int32_t (*DwmEnableComposition)(uint32_t);
  // User32
  int (*WINNLSEnableIME)(void*, int);
};

BoundLibraries& Libraries();

// Early in start-up, before anything needs them: ws2_32, Imm32, winmm,
// ole32, comctl32, each if not bound.
void BindCoreLibraries();
// Later in start-up, before the window system needs them: dwmapi and
// User32, each if not bound.
void BindLateLibraries();
// Last in shut-down, when nothing calls them any more: unloads every
// library and clears its functions.
void UnloadLibraries();

}  // namespace tesra::core
