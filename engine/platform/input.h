// The keyboard and mouse the engine needs in place of GetKeyboardState,
// GetCursorPos and DirectInput. Backends: sdl/ and virtual/.
#pragma once

#include <cstdint>

namespace tesra::platform {

// Virtual-key codes of the snapshot entries the engine reads by number.
constexpr int VkLButton = 0x01;
constexpr int VkRButton = 0x02;
constexpr int VkMButton = 0x04;

// The side-neutral Shift, Ctrl and Alt entries of a snapshot and the two
// sided keys each one stands for.
struct SideNeutralKey {
  int neutral, left, right;
};
inline constexpr SideNeutralKey kSideNeutralKeys[] = {
    {0x10, 0xA0, 0xA1},  // Shift
    {0x11, 0xA2, 0xA3},  // Ctrl
    {0x12, 0xA4, 0xA5},  // Alt
};

// Sets each side-neutral entry of a key table from its two sided keys: down
// (0x80) while either side is down, up otherwise. Every backend folds its
// key tables through this, so the neutral entries follow the same rule
// whichever backend fills them.
inline void FoldSideKeys(uint8_t keys[256]) {
  for (const SideNeutralKey& key : kSideNeutralKeys) {
    keys[key.neutral] = (keys[key.left] | keys[key.right]) & 0x80;
  }
}

// The up/down state of every virtual key (bit 7 set: down), the three mouse
// buttons included. False when there is no keyboard to read.
bool GetKeyboardState(uint8_t snapshot[256]);
// The virtual keys (the three mouse buttons included) that went down since
// the previous call, bit 7 set, whether or not they are still down; the
// record starts again empty. A press and release between two reads of
// GetKeyboardState shows only here.
void TakeKeyPresses(uint8_t pressed[256]);
// The cursor position in desktop coordinates.
bool GetCursorPos(int* x, int* y);

// The result code of creating a device interface whose class this system
// does not have.
constexpr int32_t ClassNotRegistered = static_cast<int32_t>(0x80040154u);
// Creates the DirectInput object of the version (0x0700 or 0x0800). There is
// none on this platform: the result is always ClassNotRegistered and *object
// stays null.
int32_t CreateDirectInput(int version, void** object);

}  // namespace tesra::platform
