// The graphics subsystem as the rest of the engine sees it: the draw target
// and its clip rectangle, the software screen and text work images, the
// vertical-blank pacing, and the start, end and restore sequences.
#pragma once

#include <cstdint>

#include "engine/graphics/lifecycle.h"
#include "engine/image/memimg.h"
#include "engine/platform/window.h"

namespace tesra::graphics {

// Draw-target values besides image handles. -3 and -5 are accepted and
// draw into the screen, but no size is known for them: selecting one keeps
// the target size in place.
constexpr int kScreenBack = -2;
constexpr int kScreenUnsizedBack = -3;
constexpr int kScreenFront = -4;
constexpr int kScreenUnsizedFront = -5;
// Window timer of the front screen and its period.
constexpr uintptr_t kFrontScreenTimerId = 0x7FFF;
constexpr uint32_t kFrontScreenTimerMs = 32;

// The clip rectangle of the current target; right and bottom exclusive.
struct DrawArea {
  int left, top, right, bottom;
  float leftF, topF, rightF, bottomF;
  int empty;     // zero width or height: drawing calls draw nothing
  int given[4];  // the values last passed to SetDrawArea, unsorted
};

// True when the render device is in use; false in software mode.
bool HardwareMode();

// The current target value, its size, and its clip rectangle.
int DrawTarget();
int TargetWidth();
int TargetHeight();
const DrawArea& CurrentDrawArea();
// The memory image drawing goes to in software mode: PrimaryMemImg for the
// screen values, a draw-target image's own view otherwise. Null before start.
image::MEMIMG* TargetMemImg();

// The software screen and the work images of text drawing (software mode;
// valid between StartGraphics and EndGraphics).
image::MEMIMG& PrimaryMemImg();
image::MEMIMG& TextWorkImage();
image::MEMIMG& TextAlphaWorkImage();

// Background colour of ClearTargetScreen, 0-255 per channel.
struct BackgroundColor {
  int red, green, blue;
};
BackgroundColor& Background();

// Shows the back screen in the client-area rectangle (the repaint form of
// PresentScreen): 0, or -1 when the mapped source rectangle is empty.
int PresentScreenRect(const platform::WindowRect* clientRect);
// Frame pacing on the display's vertical blank (see screen_timing.cpp).
void WaitVerticalBlank();
// Starts measuring the refresh interval; the blanks the following frames
// wait for complete it (RefreshInterval is unknown until then).
void MeasureRefreshInterval();
// A device that waits for the blank in its present measures with the
// presents' times instead.
void MeasureRefreshWithPresent(uint64_t presented);
// Measured refresh interval in microseconds, all ones while unknown.
uint64_t RefreshInterval();
// The vertical-blank wait of PresentScreen is on (the default) or off.
bool WaitVerticalBlankEnabled();

// Lifecycle beyond lifecycle.h.
int SetUpRenderDevice();
int RestoreGraphics();
// Present found the device lost: the device is made again and the pictures
// come back as after an activation. 0 when drawing can go on, -1 when it
// cannot (restoring switched off, or a present of the restore itself).
int RestoreLostDeviceAtPresent();
// The main window was activated (true) or deactivated: a lost render device
// in window mode, and always in full screen unless minimised, is restored.
void OnMainWindowActivation(bool active);
// Width, height, depth, refresh rate (each -1 keeps the current value) and
// a force flag. Ends and starts graphics again, deleting every image.
int ChangeScreenMode(int width, int height, int depth, int refreshRate, int force);
bool Emulation320x240();
void SetEmulation320x240(bool on);
bool SoftwareRenderingOnly();
void SetSoftwareRenderingOnly(bool on);

}  // namespace tesra::graphics
