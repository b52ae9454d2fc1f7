// The engine's pads: up to four slots in the order the pads were connected,
// read once a frame in the same refresh as the keyboard. A pad keeps its slot
// while it stays connected; one connected later takes the first free slot.
#pragma once

#include <cstdint>

namespace tesra::input {

constexpr int kPadSlots = 4;
constexpr int kPadNameBytes = 64;

// Axes of PadFrameState::axes. Sticks run -32768..32767 (x right, y down),
// triggers 0..32767.
enum PadAxis : int {
  PadAxisLeftX,
  PadAxisLeftY,
  PadAxisRightX,
  PadAxisRightY,
  PadAxisLeftTrigger,
  PadAxisRightTrigger,
  PadAxisCount
};

// One slot's input for one frame as the devices gave it, before the dead
// zone. Plain bytes, no pointers: a frame can be written out and read back.
struct PadFrameState {
  uint8_t connected;  // 1 while a pad holds the slot
  uint8_t reserved[3];
  // PAD_BUTTON_* bits (engine/tesra.h): down now, or pressed at any moment
  // since the previous frame (a tap between two frames reads down once).
  uint32_t buttons;
  int16_t axes[PadAxisCount];
  char name[kPadNameBytes];  // Shift-JIS, zero-terminated; empty when not connected
};

struct PadsFrame {
  PadFrameState slots[kPadSlots];
};

// Called by the refresh with each frame's pad input after it is read from the
// devices and before anything uses it: it may look at the frame or put
// another one in its place. Null removes the filter.
using PadFrameFilter = void (*)(PadsFrame* frame, void* context);
void SetPadFrameFilter(PadFrameFilter filter, void* context);

// Opens the pad service (at input start); the pads connected then fill the
// slots. 0, or -1 when the platform has no pads (every slot stays empty).
int InitializePads();
// Stops all rumble and releases every pad (at input end).
void TerminatePads();
// Takes this frame's pad state (called by the keyboard refresh).
void RefreshPads();
// The joypad-effect step of the frame: renews or ends each slot's rumble.
void UpdatePadEffects();

// The frame read by the last refresh (after the filter).
const PadsFrame& CurrentPadsFrame();

// The dead zones a slot starts with, in thousandths of the full range.
constexpr int kDefaultStickDeadZone = 150;
constexpr int kDefaultTriggerDeadZone = 50;

// A stick's position after a circular dead zone of `zone` thousandths of the
// full range: 0 inside it, and outside it the distance rescaled so that the
// edge of the zone is 0 and the full range is 1000, the direction kept.
// Output components are in -1000..1000.
void ApplyStickDeadZone(int rawX, int rawY, int zone, int* outX, int* outY);
// A trigger (0..32767) after a dead zone of `zone` thousandths: 0..1000.
int ApplyTriggerDeadZone(int raw, int zone);

}  // namespace tesra::input
