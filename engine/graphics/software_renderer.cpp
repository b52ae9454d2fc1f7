// The software renderer: every operation of the renderer table on memory
// images, the current target's (the software screen for the screen values)
// under the renderer's draw state. The screen is shown by handing its
// pixels to the window system.
#include <algorithm>
#include <cstring>

#include "engine/core/window_link.h"
#include "engine/graphics/draw_coordinates.h"
#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/renderer.h"
#include "engine/image/draw_rules.h"
#include "engine/image/memimg.h"
#include "engine/input/input_record_format.h"
#include "engine/platform/present.h"

namespace tesra::graphics {

namespace {

// Carries out the renderer table's operations on plain memory images. Each picture or rectangle
// draw reports its extent to the frame statistics, then hands the target, view and blend state
// carried by the DrawCall to the image library. Those functions use call.target unchecked, so
// CanDraw has to hold before they are called. Clear looks up the current target itself, while
// Present, FrameChecksum and the overlay pair work on the primary screen. KeepUnderOverlay must
// run before the overlay is drawn and RestoreUnderOverlay after the present.
bool CanDraw(const DrawCall& call) { return call.target != nullptr; }

int DrawRect(const DrawCall& call, int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  // The corners may come in either order, so they are sorted for the count and again for the fill.
  CountSoftwareDraw(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), !fill);
  if (fill) {
    image::MemImgRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    image::FillMemImgRect(call.target, &rect, color);
    return 0;
  }
  // An outline is drawn as up to four filled bands; only the first count entries are set for
  // drawing.
  image::MemImgRect bands[4];
  const int count = image::OutlineBands(x1, y1, x2, y2, bands);
  for (int i = 0; i < count; ++i) image::FillMemImgRect(call.target, &bands[i], color);
  return 0;
}

int DrawImage(const DrawCall& call, int x, int y) {
  // Widened to 64 bits so that a position near the int limit does not overflow when the size is
  // added.
  CountSoftwareDraw(x, y, int64_t{x} + call.record->width, int64_t{y} + call.record->height);
  image::DrawMemImg(call.target, &call.record->view, x, y, call.transparent, call.blend);
  return 0;
}

int DrawImageMirrored(const DrawCall& call, int x, int y) {
  const int width = call.record->width, height = call.record->height;
  CountSoftwareDraw(x, y, int64_t{x} + width, int64_t{y} + height);
  // Swapping the left and right edges makes the stretch run backwards: a picture 40 wide at x =
  // 100 is drawn from 140 to 100, which mirrors it without changing its size.
  image::DrawMemImgStretched(call.target, &call.record->view, x + width, y, x, y + height,
                             call.transparent, call.blend);
  return 0;
}

int DrawImageStretched(const DrawCall& call, float left, float top, float right, float bottom) {
  const int x1 = ClampedDrawInt(left), y1 = ClampedDrawInt(top), x2 = ClampedDrawInt(right),
            y2 = ClampedDrawInt(bottom);
  // Only the count gets sorted corners. The draw below keeps their order, since a reversed pair
  // mirrors the picture.
  CountSoftwareDraw(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  image::DrawMemImgStretched(call.target, &call.record->view, x1, y1, x2, y2, call.transparent, call.blend);
  return 0;
}

int DrawImageCentred(const DrawCall& call, float x, float y, double scale, double angle, int mirror) {
  CountSoftwareTurnedDraw(x, y, call.record->width, call.record->height, scale, angle);
  image::DrawMemImgRotated(call.target, &call.record->view, ClampedDrawInt(x), ClampedDrawInt(y), scale,
                           angle, call.transparent, mirror, call.blend);
  return 0;
}

int DrawImageQuad(const DrawCall& call, const float (&c)[4][2]) {
  CountSoftwareQuadDraw(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1]);
  // The memory renderer takes top-left, top-right, bottom-left, bottom-right.
  const image::MemImgPoint corners[4] = {{c[0][0], c[0][1]}, {c[1][0], c[1][1]}, {c[3][0], c[3][1]},
                                         {c[2][0], c[2][1]}};
  // The caller's corners run round the quad, so the last two have changed places in this array;
  // passing them straight through would cross its sides.
  image::DrawMemImgQuad(call.target, &call.record->view, corners, call.transparent, call.blend);
  return 0;
}

int Clear(const ScreenRect* rect) {
  const GraphicsState& g = State();
  image::MEMIMG* target = TargetMemImg();
  if (!target) return 0;
  // Packed in the target's own format, since an image target need not share the screen's layout.
  // Alpha is cleared to 0.
  uint32_t color = PackPixel(target->base->format, g.background.red, g.background.green,
                             g.background.blue, 0);
  if (rect) {
    image::MemImgRect area{rect->left, rect->top, rect->right, rect->bottom};
    image::ClearMemImg(target, &area, color);
  } else {
    image::ClearMemImg(target, nullptr, color);
  }
  return 0;
}

bool AcceptsTarget(const ImageRecord*) { return true; }

// Nothing to switch: each DrawCall brings its target, and Clear asks for the current one when it
// runs.
void SelectTarget(int) {}

// The memory renderer clips to the draw state's area.
void SetDrawArea(const DrawArea&) {}

void SetDrawMode(int) {}

int Present(const platform::WindowRect& source, const platform::WindowRect& dest) {
  GraphicsState& g = State();
  if (!image::IsMemImgValid(&g.primary)) return 0;
  // The wait comes before the window check, so frames keep their pace even while there is no
  // window.
  if (WaitVerticalBlankEnabled()) WaitVerticalBlank();
  platform::Window* window = core::MainWindowHandle();
  if (!window) return 0;
  platform::PresentImage picture{g.primary.pixels, g.primary.width, g.primary.height,
                                 g.primary.base->pitch, image::MemImgBytesPerPixel(&g.primary) * 8};
  // The window system takes the source rectangle top-down as it is; nothing
  // is left to turn round here.
  platform::PresentToWindow(window, picture, source, dest);
  return 0;
}

void FrontScreenTick() {}

bool FrameChecksum(const platform::WindowRect& source, uint32_t* checksum) {
  const GraphicsState& g = State();
  if (!image::IsMemImgValid(&g.primary)) return false;
  int bytes = image::MemImgBytesPerPixel(&g.primary);
  // The rectangle is cut to the screen: on a 640-wide screen, left -5 and right 700 become 0 and
  // 640. If nothing remains, the checksum keeps its start value and the call still succeeds.
  int right = std::min(source.right, g.primary.width), bottom = std::min(source.bottom, g.primary.height);
  *checksum = input::kChecksumStart;
  for (int y = std::max(source.top, 0); y < bottom; ++y) {
    // Rows are summed one at a time so that padding bytes between width and pitch do not affect
    // the result.
    const uint8_t* row = g.primary.pixels + static_cast<size_t>(y) * g.primary.base->pitch;
    int left = std::max(source.left, 0);
    if (right > left)
      *checksum = input::ChecksumBytes(*checksum, row + static_cast<size_t>(left) * bytes,
                                       static_cast<size_t>(right - left) * bytes);
  }
  return true;
}

// What the screen held under the frame overlay's panel: the software screen
// keeps its pixels from frame to frame, so the panel is taken off again
// after the present.
struct UnderOverlay {
  // Room for 131072 bytes; the panel at four bytes per pixel takes 188 * 86 * 4 = 64672.
  static constexpr int kMaxBytes = 256 * 128 * 4;  // the panel is 188 x 86
  uint8_t bytes[kMaxBytes];
  int left, top, right, bottom, bytesPerPixel;
  bool held;
};
UnderOverlay underOverlay;

void KeepUnderOverlay(const platform::WindowRect& rect) {
  UnderOverlay& u = underOverlay;
  const image::MEMIMG& screen = State().primary;
  // Cleared first, so that an early return below cannot leave an older panel to be restored.
  u.held = false;
  if (!image::IsMemImgValid(&screen)) return;
  u.left = std::clamp(rect.left, 0, screen.width);
  u.top = std::clamp(rect.top, 0, screen.height);
  // Using u.left as the lower bound keeps the width from going negative, which the size_t cast
  // below would turn into a huge count.
  u.right = std::clamp(rect.right, u.left, screen.width);
  u.bottom = std::clamp(rect.bottom, u.top, screen.height);
  u.bytesPerPixel = image::MemImgBytesPerPixel(&screen);
  size_t rowBytes = static_cast<size_t>(u.right - u.left) * u.bytesPerPixel;
  // A panel too large for the buffer is not kept at all, rather than in part.
  if (rowBytes * static_cast<size_t>(u.bottom - u.top) > sizeof u.bytes) return;
  for (int y = u.top; y < u.bottom; ++y) {
    memcpy(u.bytes + static_cast<size_t>(y - u.top) * rowBytes,
           screen.pixels + static_cast<size_t>(y) * screen.base->pitch +
               static_cast<size_t>(u.left) * u.bytesPerPixel,
           rowBytes);
  }
  u.held = true;
}

void RestoreUnderOverlay() {
  UnderOverlay& u = underOverlay;
  if (!u.held) return;
  // Each kept panel is put back at most once, even if the checks below refuse it.
  u.held = false;
  image::MEMIMG& screen = State().primary;
  // The screen may have changed size or depth since the panel was kept. Left and top need no test,
  // as they do not exceed right and bottom.
  if (!image::IsMemImgValid(&screen) || image::MemImgBytesPerPixel(&screen) != u.bytesPerPixel ||
      u.right > screen.width || u.bottom > screen.height)
    return;
  size_t rowBytes = static_cast<size_t>(u.right - u.left) * u.bytesPerPixel;
  for (int y = u.top; y < u.bottom; ++y) {
    memcpy(screen.pixels + static_cast<size_t>(y) * screen.base->pitch +
               static_cast<size_t>(u.left) * u.bytesPerPixel,
           u.bytes + static_cast<size_t>(y - u.top) * rowBytes, rowBytes);
  }
}

// The entries are matched by position. Several neighbours share a signature, such as DrawImage and
// DrawImageMirrored, so swapping them would still compile.
constexpr Renderer kSoftware{
    "software",   "SOFTWARE",    true,          &CanDraw,      &DrawRect,     &DrawImage,         &DrawImageMirrored,
    &DrawImageStretched, &DrawImageCentred, &DrawImageQuad, &Clear, &AcceptsTarget,
    &SelectTarget, &SetDrawArea, &SetDrawMode, &Present, &FrontScreenTick,
    &FrameChecksum, &ReadSoftwareScreen, &KeepUnderOverlay, &RestoreUnderOverlay};

}  // namespace

const Renderer& SoftwareRenderer() { return kSoftware; }

}  // namespace tesra::graphics
