// The key-state table and the questions the game asks of it: is a key down,
// which mouse buttons are down. The table is filled from the window system's
// keyboard snapshot through the virtual-key table, at most once per
// millisecond and only by the thread inside the message processing, so every
// query of a frame sees the state of that frame's PumpMessages. Presses since
// the previous refresh are latched into it, so no tap is lost between frames.
#include <cstring>

#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/input/input_record.h"
#include "engine/input/input_state.h"
#include "engine/input/lifecycle.h"
#include "engine/input/pads.h"
#include "engine/input/text_input.h"
#include "engine/platform/input.h"
#include "engine/platform/pads.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::input {

const VirtualKeyPair VirtualKeyTable[100] = {
    // A to Z
    {0x41, 0x1E, 0},
    {0x42, 0x30, 0},
    {0x43, 0x2E, 0},
    {0x44, 0x20, 0},
    {0x45, 0x12, 0},
    {0x46, 0x21, 0},
    {0x47, 0x22, 0},
    {0x48, 0x23, 0},
    {0x49, 0x17, 0},
    {0x4A, 0x24, 0},
    {0x4B, 0x25, 0},
    {0x4C, 0x26, 0},
    {0x4D, 0x32, 0},
    {0x4E, 0x31, 0},
    {0x4F, 0x18, 0},
    {0x50, 0x19, 0},
    {0x51, 0x10, 0},
    {0x52, 0x13, 0},
    {0x53, 0x1F, 0},
    {0x54, 0x14, 0},
    {0x55, 0x16, 0},
    {0x56, 0x2F, 0},
    {0x57, 0x11, 0},
    {0x58, 0x2D, 0},
    {0x59, 0x15, 0},
    {0x5A, 0x2C, 0},
    // 0 to 9
    {0x30, 0x0B, 0},
    {0x31, 0x02, 0},
    {0x32, 0x03, 0},
    {0x33, 0x04, 0},
    {0x34, 0x05, 0},
    {0x35, 0x06, 0},
    {0x36, 0x07, 0},
    {0x37, 0x08, 0},
    {0x38, 0x09, 0},
    {0x39, 0x0A, 0},
    // left, up, right, down
    {0x25, 0xCB, 1},
    {0x26, 0xC8, 1},
    {0x27, 0xCD, 1},
    {0x28, 0xD0, 1},
    // punctuation keys
    {0xBB, 0x27, 0},
    {0xBA, 0x92, 0},
    {0xDB, 0x1A, 0},
    {0xDD, 0x1B, 0},
    {0xC0, 0x91, 0},
    {0xE2, 0x2B, 0},
    {0xBC, 0x33, 0},
    {0xBD, 0x0C, 0},
    {0xDC, 0x7D, 0},
    {0xBE, 0x34, 0},
    {0xBF, 0x35, 0},
    // Delete, Escape, Space, Backspace, Tab, Enter
    {0x2E, 0xD3, 1},
    {0x1B, 0x01, 0},
    {0x20, 0x39, 0},
    {0x08, 0x0E, 0},
    {0x09, 0x0F, 0},
    {0x0D, 0x1C, 0},
    // numeric pad 0 to 9
    {0x60, 0x52, 0},
    {0x61, 0x4F, 0},
    {0x62, 0x50, 0},
    {0x63, 0x51, 0},
    {0x64, 0x4B, 0},
    {0x65, 0x4C, 0},
    {0x66, 0x4D, 0},
    {0x67, 0x47, 0},
    {0x68, 0x48, 0},
    {0x69, 0x49, 0},
    // pad multiply, add, subtract, decimal point, divide, Enter
    {0x6A, 0x37, 0},
    {0x6B, 0x4E, 0},
    {0x6D, 0x4A, 0},
    {0x6E, 0x53, 0},
    {0x6F, 0xB5, 1},
    {0x0D, 0x9C, 1},
    // left and right Shift, left and right Ctrl
    {0xA0, 0x2A, 0},
    {0xA1, 0x36, 0},
    {0xA2, 0x1D, 0},
    {0xA3, 0x9D, 1},
    // Page Up, Page Down, End, Home, Insert
    {0x21, 0xC9, 1},
    {0x22, 0xD1, 1},
    {0x23, 0xCF, 1},
    {0x24, 0xC7, 1},
    {0x2D, 0xD2, 1},
    // left and right Alt
    {0xA4, 0x38, 0},
    {0xA5, 0xB8, 1},
    // Scroll Lock, Caps Lock, Pause
    {0x91, 0x46, 0},
    {0x14, 0x3A, 0},
    {0x13, 0xC5, 0},
    // F1 to F12
    {0x70, 0x3B, 0},
    {0x71, 0x3C, 0},
    {0x72, 0x3D, 0},
    {0x73, 0x3E, 0},
    {0x74, 0x3F, 0},
    {0x75, 0x40, 0},
    {0x76, 0x41, 0},
    {0x77, 0x42, 0},
    {0x78, 0x43, 0},
    {0x79, 0x44, 0},
    {0x7A, 0x57, 0},
    {0x7B, 0x58, 0},
    {0xFFFF, 0xFFFF, 0},
};

namespace {

// The window system's snapshot: only the thread holding the ApiLock reads
// it, and not twice in one millisecond.
int RefreshFromSnapshot() {
  InputState& input = Input();
  if (core::ApiLockOwner() != platform::CurrentThreadId()) return 0;
  uint32_t now = InputClock();
  if (now == input.lastKeyRefresh) return 0;
  input.lastKeyRefresh = now;
  if (core::ProcessMessages() != 0) return 0;

  uint8_t snapshot[256];
  if (!platform::GetKeyboardState(snapshot)) return 0;
  // A key or button that went down since the previous refresh reads as down
  // for this one refresh even when it is up again: a tap or a short click
  // whose press and release both fall between two frames still counts once.
  uint8_t pressed[256];
  platform::TakeKeyPresses(pressed);
  for (int i = 0; i < 256; ++i) snapshot[i] |= pressed[i];
  memset(input.KeyStateTable, 0, sizeof input.KeyStateTable);
  for (const VirtualKeyPair* pair = VirtualKeyTable; pair->virtualKey != 0xFFFF; ++pair) {
    input.KeyStateTable[pair->keyCode] = snapshot[pair->virtualKey];
  }
  input.snapshotButtons[0] = (snapshot[platform::VkLButton] & 0x80) ? 1 : 0;
  input.snapshotButtons[1] = (snapshot[platform::VkRButton] & 0x80) ? 1 : 0;
  input.snapshotButtons[2] = (snapshot[platform::VkMButton] & 0x80) ? 1 : 0;
  input.snapshotButtonsValid = 1;
  // Pads and typed text belong to the same frame as the keys.
  RefreshPads();
  RefreshTextInput();
  return 1;
}

}  // namespace

// DirectInput devices never exist on this platform, so the keyboard always
// comes from the window system's snapshot.
int RefreshKeyboard() {
  InputState& input = Input();
  if (input.refreshGuard) return 0;
  input.refreshGuard = 1;
  int result = RefreshFromSnapshot();
  input.refreshGuard = 0;
  return result;
}

void DesktopToDrawTarget(int desktopX, int desktopY, int* x, int* y) {
  int cursorX = desktopX, cursorY = desktopY;
  if (core::Settings().windowMode) {
    int originX = 0, originY = 0;
    core::ClientAreaOrigin(&originX, &originY);
    // There is no tool bar window above the client area.
    cursorX = static_cast<int>((cursorX - originX) / core::WindowScaleX());
    cursorY = static_cast<int>((cursorY - originY) / core::WindowScaleY());
  }
  *x = cursorX;
  *y = cursorY;
}

void LiveMousePosition(int* x, int* y) {
  int desktopX = 0, desktopY = 0;
  platform::GetCursorPos(&desktopX, &desktopY);
  DesktopToDrawTarget(desktopX, desktopY, x, y);
}

}  // namespace tesra::input

using namespace tesra::input;

extern "C" int IsKeyPressed(int code) {
  tesra::core::WaitWhileInactive();
  InputState& input = Input();
  if (!input.directInput) {
    if (!tesra::core::MainWindowClosing()) InitializeInput();
    return 0;
  }
  RefreshKeyboard();
  // Codes outside the table's 256 entries are never down.
  if (code < 0 || code > 255) return 0;
  return (input.KeyStateTable[code] & 0x80) ? 1 : 0;
}

extern "C" int GetMouseButtons(void) {
  InputState& input = Input();
  RefreshKeyboard();
  if (input.snapshotButtonsValid) {
    return input.snapshotButtons[0] | input.snapshotButtons[1] * 2 | input.snapshotButtons[2] * 4;
  }
  uint8_t snapshot[256] = {};
  if (!tesra::platform::GetKeyboardState(snapshot)) return 0;
  return ((snapshot[tesra::platform::VkLButton] & 0x80) ? 1 : 0) |
         ((snapshot[tesra::platform::VkRButton] & 0x80) ? 2 : 0) |
         ((snapshot[tesra::platform::VkMButton] & 0x80) ? 4 : 0);
}

extern "C" int GetMousePosition(int* x, int* y) {
  if (!x && !y) return 0;
  int cursorX = 0, cursorY = 0;
  // A recording or a replay gives the cursor of the frame's input, so that
  // what the game saw is what the file holds.
  if (!FrameCursor(&cursorX, &cursorY)) LiveMousePosition(&cursorX, &cursorY);
  if (x) *x = cursorX;
  if (y) *y = cursorY;
  return 0;
}

extern "C" int SetMousePosition(int x, int y) {
  double desktopX = x, desktopY = y;
  if (tesra::core::Settings().windowMode) {
    int originX = 0, originY = 0;
    tesra::core::ClientAreaOrigin(&originX, &originY);
    desktopX = x * tesra::core::WindowScaleX() + originX;
    desktopY = y * tesra::core::WindowScaleY() + originY;
  }
  if (!tesra::platform::SetCursorPos(static_cast<int>(desktopX), static_cast<int>(desktopY))) {
    LogWrite("SetMousePosition: there is no desktop to move the cursor on\n");
    return -1;
  }
  // A recording or replay answers the cursor of the frame; the program's own
  // move is part of that frame from here on, read back as the desktop has it.
  int movedX = 0, movedY = 0;
  DesktopToDrawTarget(static_cast<int>(desktopX), static_cast<int>(desktopY), &movedX, &movedY);
  NoteProgramCursor(movedX, movedY);
  return 0;
}
