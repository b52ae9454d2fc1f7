// The renderer table: the drawing operations the two render paths do
// differently, each path one table. The front (draw_2d.cpp, draw_state.cpp,
// screen_control.cpp, screenshot.cpp) checks a call, clips where the rules
// are shared and applies them, then hands the work to the table chosen when
// graphics started or was restored (graphics_lifecycle.cpp). The software
// renderer draws into memory images (software_renderer.cpp), the device
// renderer gathers quads in the vertex batch (device_renderer.cpp over the
// *OnDevice calls).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/screen.h"
#include "engine/image/memimg.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::graphics {

struct ImageRecord;

// What a drawing call hands the renderer once the front has checked it.
struct DrawCall {
  image::MEMIMG* target;       // the target's memory image (null on the device)
  ImageRecord* record;         // image calls
  const image::MEMIMG* blend;  // blend image, or null
  int transparent;             // 0 for an image with nothing to see through
};

struct Renderer {
  const char* name;
  // The path as the frame overlay names it (capitals only: its dot font has
  // no small letters).
  const char* overlayName;
  // Whether the path counts the pixels it draws (LastFramePixels), which
  // the overlay then shows.
  bool countsPixels;

  // ---- drawing: 0, or -1 where noted ----
  // Whether the call has somewhere to draw; when not, it draws nothing and
  // returns 0.
  bool (*canDraw)(const DrawCall& call);
  // Filled: the rectangle cut to the draw area; outlined: the bands of
  // image::OutlineBands. -1 without a device.
  int (*drawRect)(const DrawCall& call, int x1, int y1, int x2, int y2, uint32_t color, int fill);
  // The image unscaled, its top-left pixel at (x, y).
  int (*drawImage)(const DrawCall& call, int x, int y);
  // The same, mirrored left to right.
  int (*drawImageMirrored)(const DrawCall& call, int x, int y);
  // Onto left..right, top..bottom (right < left or bottom < top mirrors);
  // the front has refused rectangles under a pixel wide or high.
  int (*drawImageStretched)(const DrawCall& call, float left, float top, float right, float bottom);
  // Scaled (not 0) and turned about its centre, which lands on (x, y).
  int (*drawImageCentred)(const DrawCall& call, float x, float y, double scale, double angle, int mirror);
  // Onto the corners top-left, top-right, bottom-right, bottom-left.
  int (*drawImageQuad)(const DrawCall& call, const float (&corners)[4][2]);

  // ---- the target and the screen ----
  // Fills the whole target, or rect of it, with the background colour,
  // whatever the draw area. 0.
  int (*clear)(const ScreenRect* rect);
  // Whether an image made as a draw target can be drawn into (logged when
  // not).
  bool (*acceptsTarget)(const ImageRecord* record);
  // Drawing goes to target from now on.
  void (*selectTarget)(int target);
  // The draw area has changed to area.
  void (*setDrawArea)(const DrawArea& area);
  // The sampling mode has changed.
  void (*setDrawMode)(int drawMode);
  // Shows source of the back screen in dest of the client area: 0 or -1.
  int (*present)(const platform::WindowRect& source, const platform::WindowRect& dest);
  // The front screen's timer has fired, before it is presented.
  void (*frontScreenTick)();
  // A checksum of rect of the screen as the next present shows it; false
  // when it cannot be read.
  bool (*frameChecksum)(const platform::WindowRect& rect, uint32_t* checksum);
  // The back screen as R, G, B bytes, top row first; false when it cannot
  // be read.
  bool (*readScreen)(std::vector<uint8_t>* rgb, int* width, int* height);

  // ---- the frame overlay ----
  // The software screen keeps its pixels from frame to frame: what rect of
  // it holds is kept before the overlay is drawn there and put back once
  // the frame is presented, so that the panel never shows in a frame of a
  // game that draws only what changed. Null where the path keeps nothing.
  void (*keepUnderOverlay)(const platform::WindowRect& rect);
  void (*restoreUnderOverlay)();
};

const Renderer& SoftwareRenderer();
const Renderer& DeviceRenderer();
// The table graphics chose at start-up or restore (the software renderer
// before any start).
const Renderer& ActiveRenderer();
void UseRenderer(const Renderer& renderer);

// The read-back of each path (screenshot.cpp).
bool ReadSoftwareScreen(std::vector<uint8_t>* rgb, int* width, int* height);
bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height);

}  // namespace tesra::graphics
