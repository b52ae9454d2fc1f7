// The input subsystem's engine-wide record and its internal calls.
#pragma once

#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::input {

// One pair of the virtual-key table: a virtual key and the key code whose
// table entry it feeds. `extended` marks keys of the extended key block; the
// refresh does not use it.
struct VirtualKeyPair {
  uint16_t virtualKey;
  uint16_t keyCode;
  uint8_t extended;
};

// The 99 pairs, then a pair of 0xFFFF values.
extern const VirtualKeyPair VirtualKeyTable[100];

struct InputState {
  void* directInput;  // null before start; NoDirectInput() when not used
  int inputUnavailable;
  uint32_t lastKeyRefresh;
  uint8_t KeyStateTable[256];
  uint8_t snapshotButtons[3];
  int snapshotButtonsValid;
  int refreshGuard;
  int startGuard;
};

InputState& Input();
// The marker stored in place of the DirectInput object when it is not used.
void* NoDirectInput();

// The cursor position now, in draw-target pixels (GetMousePosition's answer
// outside recordings and replays).
void LiveMousePosition(int* x, int* y);
// A desktop point in draw-target pixels, as GetMousePosition reads it.
void DesktopToDrawTarget(int desktopX, int desktopY, int* x, int* y);

// The engine's millisecond clock (timeGetTime).
uint32_t InputClock();

}  // namespace tesra::input
