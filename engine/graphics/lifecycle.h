// Graphics as engine start-up, shut-down and the main window call it: start
// and end, the restore routine, the screen's size and depth (screen_format.h)
// and the 320 x 240 emulation.
#pragma once

#include "engine/graphics/screen_format.h"

namespace tesra::graphics {

// StartGraphics: 0 or -1; EndGraphics: 0.
int StartGraphics();
int EndGraphics();
// True once StartGraphics has succeeded and until EndGraphics.
bool GraphicsStarted();
// The render device is in use (false in software mode).
bool HardwareMode();
// The next graphics start will try the render device (as HardwareDeviceWanted
// decides, without logging): the main window is made ready for it.
bool RenderDeviceExpected();
// Restores go to RestoreImagesFromFiles until the program sets its own.
void InstallDefaultRestoreRoutine();
// A display mode of exactly this size is offered by the graphics device.
bool HasDisplayMode(int width, int height);

// ---- the 320 x 240 emulation ----------------------------------------------
// Displays offer no 320 x 240 mode. A 320 x 240 screen in full-screen mode
// therefore runs as a 640 x 480 screen whose top-left 320 x 240 pixels are
// presented doubled over the whole display.
constexpr int kEmulatedWidth = 320;
constexpr int kEmulatedHeight = 240;
constexpr int kEmulationWidth = 640;
constexpr int kEmulationHeight = 480;

// The rule: when width x height is the emulated size, replaces it with the
// size it runs at and returns true; otherwise leaves both and returns false.
bool ToEmulationSize(int* width, int* height);
// The emulation is on and the screen has the size it runs at.
bool EmulationInEffect();
// Full screen can show a screen of this size: the display offers the mode,
// or the size is emulated and the software renderer is not forced.
bool FullScreenPossible(int width, int height);
// When the screen is the emulated size, switches it to the size it runs at
// and turns the emulation on; returns true when it did.
bool StartEmulationIfEmulatedSize();

}  // namespace tesra::graphics
