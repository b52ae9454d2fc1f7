// The 2D drawing calls: rectangles and images, plain, mirrored, stretched,
// turned, in part and onto a quadrilateral. Each goes through one prologue
// and the checks of its arguments, then hands the work to the renderer
// table graphics chose (renderer.h).
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/core/window_link.h"
#include "engine/graphics/draw_coordinates.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/renderer.h"
#include "engine/image/memimg.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// Draw means the DrawCall is filled in and the renderer accepted it, Nothing makes the caller
// return 0, and Fail makes it return -1.
enum class Prologue { Draw, Nothing, Fail };

// The common prologue: nothing to do with an empty draw area; an image
// call needs a live handle and a blend image at least as large; the
// renderer has to have somewhere to draw.
Prologue Begin(int handle, bool imageCall, int transparent, DrawCall* call) {
  GraphicsState& g = State();
  if (!g.started) return Prologue::Fail;
  // Tested before the handle is looked up, so with an empty draw area even a dead handle gives 0
  // instead of -1.
  if (g.drawArea.empty) return Prologue::Nothing;
  call->record = nullptr;
  call->blend = nullptr;
  if (imageCall) {
    call->record = FindImage(handle);
    if (!call->record) return Prologue::Fail;
  }
  // A blend handle that no longer finds an image is ignored and the draw goes on unblended. One
  // that is found but smaller than the image fails the call; for a rectangle no size is compared.
  if (g.draw.blendImage != -1) {
    ImageRecord* blend = FindImage(g.draw.blendImage);
    if (blend) {
      if (imageCall && (blend->width < call->record->width || blend->height < call->record->height)) {
        return Prologue::Fail;
      }
      call->blend = ImageMemImg(g.draw.blendImage);
    }
  }
  if (!core::MainWindowActive()) core::WaitWhileInactive();
  call->target = TargetMemImg();
  // Images without alpha that do not use the transparent colour draw opaque.
  call->transparent = transparent;
  if (imageCall && transparent) {
    const TextureSet* set = call->record->textureSet;
    call->transparent = set->hasAlpha || set->usesTransparentColor ? 1 : 0;
  }
  // Asked last because canDraw receives the finished record. A refusal counts as Nothing, so the
  // caller reports 0, not an error.
  if (!ActiveRenderer().canDraw(*call)) return Prologue::Nothing;
  return Prologue::Draw;
}

int Result(Prologue p) { return p == Prologue::Fail ? -1 : 0; }

}  // namespace

}  // namespace tesra::graphics

using namespace tesra;
using namespace tesra::graphics;

extern "C" int DrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill) {
  DrawCall call{};
  Prologue p = Begin(-1, false, 0, &call);
  // No handle was looked up, so call.record is null here. The corners go on in the order given,
  // and the renderer has to cope with reversed ones.
  if (p != Prologue::Draw) return Result(p);
  return ActiveRenderer().drawRect(call, x1, y1, x2, y2, color, fill);
}

extern "C" int DrawImage(int x, int y, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw) return Result(p);
  return ActiveRenderer().drawImage(call, x, y);
}

extern "C" int DrawImageMirrored(int x, int y, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw) return Result(p);
  return ActiveRenderer().drawImageMirrored(call, x, y);
}

extern "C" int DrawImageStretched(float left, float top, float right, float bottom,
                                  ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw) return Result(p);
  // The values are looked at only after the prologue, so an empty draw area returns 0 even for a
  // NaN edge.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
    return -1;
  // Less than a pixel wide or high is refused on both paths.
  if (ClampedDrawInt(right - left) == 0 || ClampedDrawInt(bottom - top) == 0) return -1;
  // Right may be smaller than left: the difference is then negative rather than zero and passes
  // the check. DrawImageRotated relies on this to mirror.
  return ActiveRenderer().drawImageStretched(call, left, top, right, bottom);
}

extern "C" int DrawImageCentred(float x, float y, double scale, double angle, ImageHandle handle,
                                int transparent, int mirror) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw) return Result(p);
  // A NaN scale does not compare equal to zero and is caught by the next test.
  if (scale == 0.0) return -1;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale) || !std::isfinite(angle))
    return -1;
  return ActiveRenderer().drawImageCentred(call, x, y, scale, angle, mirror);
}

extern "C" int DrawImageRotated(int x, int y, int cx, int cy, double scale, double angle,
                                ImageHandle handle, int transparent, int mirror) {
  // The handle is looked up here before any prologue runs, so the empty area has to be answered
  // first to give 0 as the other calls do.
  if (State().started && State().drawArea.empty) return 0;
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  int width = record->width, height = record->height;
  float sf = static_cast<float>(scale);
  // Only an exact match takes the unscaled route, which works in whole pixels with the pivot
  // subtracted from the position.
  if (angle == 0.0 && scale == 1.0) {
    return mirror ? DrawImageMirrored(x - cx, y - cy, handle, transparent)
                  : DrawImage(x - cx, y - cy, handle, transparent);
  }
  // The pivot stays on (x, y) while the size grows: a 16x16 image with pivot (8, 8) at 100 and
  // scale 2 runs from 84 to 116. Mirroring swaps left and right, so the picture flips inside the
  // same rectangle.
  if (angle == 0.0) {
    float left = static_cast<float>(x - cx * sf);
    float top = static_cast<float>(y - cy * sf);
    float right = left + static_cast<float>(width * scale);
    float bottom = top + static_cast<float>(height * scale);
    return mirror ? DrawImageStretched(right, top, left, bottom, handle, transparent)
                  : DrawImageStretched(left, top, right, bottom, handle, transparent);
  }
  // The scaled vector from the pivot to the image centre, turned below by the angle to find where
  // the centre lands. For a 40x24 image with pivot (10, 12) and scale 2 it is (20, 0), and a
  // quarter turn puts the centre at (x, y + 20).
  float a = static_cast<float>(sf * (width * 0.5 - cx));
  float b = static_cast<float>(sf * (height * 0.5 - cy));
  float sine = std::sin(static_cast<float>(angle));
  float cosine = std::cos(static_cast<float>(angle));
  float centreX = static_cast<float>(x + (a * cosine - b * sine));
  float centreY = static_cast<float>(y + (a * sine + b * cosine));
  return DrawImageCentred(centreX, centreY, scale, angle, handle, transparent, mirror);
}

extern "C" int DrawImagePart(int x, int y, int sourceX, int sourceY, int width, int height,
                             ImageHandle handle, int transparent, int mirror) {
  GraphicsState& g = State();
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p == Prologue::Fail) return -1;
  // With an empty area the prologue returned before setting call.record, so this return must stay
  // ahead of the width being read.
  if (!g.started || g.drawArea.empty) return 0;
  int w = call.record->width;
  // The draw area narrowed to the part for the length of the call.
  const DrawArea saved = g.drawArea;
  // Summed in 64 bits so that a large x plus width does not wrap before the minimum is taken:
  // 2147483600 + 100 against an area ending at 640 gives 640.
  int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  DrawArea part = saved;
  part.left = std::max(part.left, x);
  part.top = std::max(part.top, y);
  part.right = static_cast<int>(std::min<int64_t>(part.right, right));
  part.bottom = static_cast<int>(std::min<int64_t>(part.bottom, bottom));
  int result = 0;
  // A part wholly outside the area, or without width or height, draws nothing and still returns 0.
  if (part.right > part.left && part.bottom > part.top) {
    StoreDrawArea(part);
    // Placed in 64 bits: a part far from the image's origin puts the image
    // beyond any target, where the clamped position leaves it too.
    const int placedY = ClampedDrawSum(int64_t{y} - sourceY);
    // Mirroring moves the part to column w - sourceX - width of the picture. With w 32, sourceX 4,
    // width 8 and x 10 the image goes to -10, where column 20 lands on 10.
    result = mirror ? DrawImageMirrored(ClampedDrawSum(int64_t{x} + sourceX + width - w), placedY,
                                        handle, transparent)
                    : DrawImage(ClampedDrawSum(int64_t{x} - sourceX), placedY, handle, transparent);
  }
  // Put back whatever the inner draw returned, or later draws would stay clipped to this part.
  StoreDrawArea(saved);
  return result;
}

extern "C" int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw) return Result(p);
  // One non-finite coordinate refuses the whole quadrilateral.
  for (float v : {x1, y1, x2, y2, x3, y3, x4, y4}) {
    if (!std::isfinite(v)) return -1;
  }
  const float corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  return ActiveRenderer().drawImageQuad(call, corners);
}

extern "C" int DrawImagePartStretched(float left, float top, float right, float bottom, int sourceX,
                                      int sourceY, int width, int height, ImageHandle handle,
                                      int transparent) {
  if (State().started && State().drawArea.empty) return 0;
  if (!FindImage(handle)) return -1;
  // The part becomes a temporary image of its own, so the stretched draw needs no source
  // rectangle. If creating it fails there is nothing to delete.
  int part = CreateDerivedImage(sourceX, sourceY, width, height, handle);
  if (part < 0) return -1;
  int result = DrawImageStretched(left, top, right, bottom, part, transparent);
  // Deleted even when the draw failed, otherwise every refused call would leave an image alive.
  DeleteImage(part);
  return result;
}
