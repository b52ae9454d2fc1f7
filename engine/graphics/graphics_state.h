// The graphics subsystem's engine-wide state: one record, one instance.
#pragma once

#include <cstdint>

#include "engine/graphics/draw_state.h"
#include "engine/graphics/image_handles.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/image/memimg.h"

namespace tesra::graphics {

struct Renderer;

// Puts area's integer edges in effect as the draw area. The rest is made
// from them here and nowhere else: the float edges, the empty flag, and the
// draw state's clip rectangle that the software renderer reads. The values
// given to SetDrawArea are kept as area has them; the renderer is not told.
void StoreDrawArea(const DrawArea& area);

struct GraphicsState {
  // ---- kept settings: survive engine restarts, may be set before start ----
  int screenWidth;
  int screenHeight;
  int colorDepth;
  int refreshRate;  // full screen; 0 = the display's default
  int emulation320x240;
  int softwareOnly;
  int noVerticalBlankWait;
  int restoreDisabled;
  void (*restoreRoutine)();  // null: RestoreImagesFromFiles
  void (*afterRestore)();
  BackgroundColor background;
  TextureFormatTable textureFormats;

  // ---- the display: set for full screen until the device release gives
  // the desktop its own mode back (outlives a graphics start) ----
  int displayModeSet;

  // ---- reset by every graphics start ----
  int started;
  int hardware;
  const Renderer* renderer;  // chosen with the render path; null: software
  int restoring;  // inside RestoreGraphics: its own presents restore nothing
  int drawTarget;
  int targetWidth, targetHeight;
  DrawArea drawArea;
  uint64_t refreshInterval;  // microseconds, all ones while unknown
  uint64_t lastVerticalBlank;
  platform::WindowRect lastSourceRect;
  image::MEMIMG primary;
  image::MEMIMG textWork;
  image::MEMIMG textAlphaWork;
  DrawState draw;
  ImageCreateSettings createSettings;

  // ---- the hardware render device: made and released by its own
  // sequences, not by the start reset ----
  RenderDeviceState device;

  // ---- the image handle table ----
  ImageTable images;
};

GraphicsState& State();
// Zeroes the members a graphics start resets; the kept settings stay.
void ResetStartState();
// Gives the desktop its own display mode back when full screen set another
// one; part of releasing the render device. Returns 0.
int RestoreDesktopDisplayMode();

}  // namespace tesra::graphics
