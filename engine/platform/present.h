// Showing a picture in a window's client area and waiting for the display's
// vertical blank, in place of device-independent bitmaps and the vertical-
// blank wait. Backends: sdl/ (the window surface) and virtual/ (keeps the
// last frame for tests, and a virtual clock).
#pragma once

#include <cstdint>

#include "engine/platform/window.h"

namespace tesra::platform {

// A top-down picture in main memory: 16-bit R5G6B5 or 32-bit X8R8G8B8
// pixels, rows pitch bytes apart.
struct PresentImage {
  const void* pixels;
  int width, height;
  int pitch;
  int bitsPerPixel;  // 16 or 32
};

// Copies sourceRect of image into destRect of the window's client area:
// 1:1 when both have the same size, else scaled (nearest pixel). Returns
// false when the window cannot be drawn into.
bool PresentToWindow(Window* window, const PresentImage& image, const WindowRect& sourceRect,
                     const WindowRect& destRect);

// Fills rect of the window's client area with 0x00RRGGBB: what the window
// shows before anything is presented into it. False when the window cannot
// be drawn into.
bool FillWindowRect(Window* window, const WindowRect& rect, uint32_t color);

// Blocks until the next vertical blank and returns; a display that reports
// none ticks a steady clock at its refresh rate (60 Hz when unknown).
void WaitForVerticalBlank();
// The refresh rate the vertical blank follows, in Hz.
int VerticalBlankRate();
// Microseconds of the clock the vertical blank is measured in (the virtual
// backend's own clock, advanced by each wait; the real one otherwise).
uint64_t VerticalBlankClock();
// Sleeps ms milliseconds on the same clock (virtual: advances it).
void VerticalBlankSleep(uint32_t ms);

namespace virtual_present {
// The last frame presented to a window, as X8R8G8B8 (16-bit frames are
// widened), with the destination rectangle it was drawn to.
struct Frame {
  int width, height;  // of the client area copy: destRect's size
  uint32_t* pixels;   // width x height, owned by the backend
  uint64_t count;     // frames presented so far
};
const Frame& LastFrame();
// Vertical blanks waited for so far.
uint64_t VerticalBlankCount();
}  // namespace virtual_present

}  // namespace tesra::platform
