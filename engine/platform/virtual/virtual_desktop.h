// The headless desktop tests run the engine on: a desktop of a given size, a
// real message queue, activation, timers, display modes, and a user whose
// keys, buttons, cursor moves and close-box clicks are scripted.
#pragma once

#include <cstdint>

#include "engine/platform/window.h"

namespace tesra::platform {

// Test-only: from now on every window and input call of the platform layer
// runs on a virtual desktop of this size and depth. Call before
// InitializeEngine. The session of the class locks is this process, so tests
// running side by side never see each other's windows.
void UseVirtualBackends(int desktopWidth, int desktopHeight, int depth);
// Test-only: back to the real backends (the default).
void UseRealBackends();

namespace virtual_desktop {

// Programs of the same session see each other's windows (second-instance
// tests start a second program in the session of the first).
void SetSession(const char* name);
const char* Session();

// No display can be reached any more (as with no X or Wayland server): the
// desktop cannot be read and no window can be made, until
// UseVirtualBackends sets up a desktop again.
void RemoveDisplay();

// Replaces the display modes the virtual display offers.
void SetDisplayModes(const DisplayMode* modes, int count);

// The user switches to (true) or away from (false) the program: its windows
// receive WmActivateApp and WmActivate.
void SetActive(bool active);
bool IsActive();
// The user clicks the close box of the window.
void ClickCloseBox(Window* window);
// Part of the window has been uncovered and needs painting.
void Expose(Window* window);
// Keys by virtual-key code; the window with the focus receives WmKeyDown
// and WmKeyUp.
void PressKey(int virtualKey, bool down);
// Mouse buttons by virtual-key code (1 left, 2 right, 4 middle); the window
// under the cursor receives the button message with the client position.
void PressButton(int virtualKey, bool down);
// Moves the cursor to a desktop position (kept inside the clip rectangle).
void MoveCursor(int x, int y);
void TurnWheel(int notches);

// What the user sees.
bool CursorVisible();
bool CursorClipped(WindowRect* rect);
bool ScreenSaverEnabled();
bool IsTopmost(Window* window);
// The display mode now (the desktop's own unless a full-screen mode is set).
DisplayMode CurrentMode();

// Pads, in the order they are attached. AttachPad returns the pad's id;
// buttons are platform::PadButton* bits, axes the indexes of
// PadDevice::axes (values kept in the axis's range).
int32_t AttachPad(const char* name);
void DetachPad(int32_t id);
void PressPadButton(int32_t id, uint32_t button, bool down);
void MovePadAxis(int32_t id, int axis, int value);
// The rumble the program last set on a pad, and how many times it set one.
struct PadRumble {
  uint16_t lowFrequency;
  uint16_t highFrequency;
  uint32_t durationMs;
  uint64_t changes;
};
bool GetPadRumble(int32_t id, PadRumble* rumble);
// Whether the program has the pad service open.
bool PadsOpen();

// Text the user types (UTF-8), taken only while the program has text input
// on; the input method's composition string (empty: none open).
void TypeText(const char* utf8);
void SetComposition(const char* utf8);
bool TextInputActive();

// How many keyboard snapshots have been taken.
uint64_t KeyboardReadCount();

// How many times the message queue has been looked at; a program blocked in
// its message loop keeps raising it.
uint64_t QueueLookCount();
// Waits until QueueLookCount reaches count; false after timeoutMs.
bool WaitForQueueLooks(uint64_t count, uint32_t timeoutMs);

}  // namespace virtual_desktop
}  // namespace tesra::platform
