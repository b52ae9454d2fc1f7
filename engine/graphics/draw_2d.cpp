// The 2D drawing calls: rectangles and images, plain, mirrored, stretched,
// turned, in part and onto a quadrilateral. Each goes through one prologue,
// then hands the work to the render device or, in software mode, to the
// memory-image renderer with the current draw target.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/core/window_link.h"
#include "engine/graphics/draw_coordinates.h"
#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/image/memimg.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// What a drawing call works with once the prologue has passed.
struct DrawCall {
  image::MEMIMG* target;       // software mode
  ImageRecord* record;         // image calls
  const image::MEMIMG* blend;  // blend image, or null
  int transparent;
};

enum class Prologue { Draw, Nothing, Fail, Device };

// The common prologue: nothing to do with an empty draw area; an image
// call needs a live handle and a blend image at least as large.
Prologue Begin(int handle, bool imageCall, int transparent, DrawCall* call) {
  GraphicsState& g = State();
  if (!g.started) return Prologue::Fail;
  if (g.drawArea.empty) return Prologue::Nothing;
  call->record = nullptr;
  call->blend = nullptr;
  if (imageCall) {
    call->record = FindImage(handle);
    if (!call->record) return Prologue::Fail;
  }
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
  if (g.hardware) return Prologue::Device;
  if (!call->target) return Prologue::Nothing;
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
  if (p == Prologue::Device) return DrawRectOnDevice(x1, y1, x2, y2, color, fill);
  if (p != Prologue::Draw) return Result(p);
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  CountSoftwareDraw(left, top, right, bottom, !fill);
  if (fill) {
    image::MemImgRect rect{left, top, right, bottom};
    image::FillMemImgRect(call.target, &rect, color);
    return 0;
  }
  if (right <= left || bottom <= top) return 0;
  // Four one-pixel bands that meet without overlapping, so that each pixel
  // of the outline is drawn once (blending draws it once, too).
  image::MemImgRect bands[4] = {
      {left, top, right, top + 1},
      {right - 1, top + 1, right, bottom},
      {left, top + 1, left + 1, bottom},
      {left + 1, bottom - 1, right - 1, bottom},
  };
  int count = 4;
  if (right - left == 1) count = 2;  // the left column is the right one
  for (int i = 0; i < count; ++i) {
    if (i == 3 && bottom - top == 1) break;  // the bottom row is the top one
    if (bands[i].right > bands[i].left && bands[i].bottom > bands[i].top) {
      image::FillMemImgRect(call.target, &bands[i], color);
    }
  }
  return 0;
}

extern "C" int DrawImage(int x, int y, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p == Prologue::Device) return DrawImageOnDevice(call.record, x, y, call.transparent);
  if (p != Prologue::Draw) return Result(p);
  CountSoftwareDraw(x, y, int64_t{x} + call.record->width, int64_t{y} + call.record->height);
  image::DrawMemImg(call.target, &call.record->view, x, y, call.transparent, call.blend);
  return 0;
}

extern "C" int DrawImageMirrored(int x, int y, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p == Prologue::Device) {
    // The integer-rectangle stretch: texels on pixels unless bilinear.
    float left = static_cast<float>(x), right = left + static_cast<float>(call.record->width);
    return DrawImageStretchedOnDevice(call.record, right, static_cast<float>(y), left,
                                      static_cast<float>(y) + static_cast<float>(call.record->height),
                                      call.transparent, CurrentDrawState().drawMode != 1);
  }
  if (p != Prologue::Draw) return Result(p);
  int width = call.record->width, height = call.record->height;
  CountSoftwareDraw(x, y, int64_t{x} + width, int64_t{y} + height);
  image::DrawMemImgStretched(call.target, &call.record->view, x + width, y, x, y + height,
                             call.transparent, call.blend);
  return 0;
}

extern "C" int DrawImageStretched(float left, float top, float right, float bottom,
                                  ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw && p != Prologue::Device) return Result(p);
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
    return -1;
  if (p == Prologue::Device) {
    return DrawImageStretchedOnDevice(call.record, left, top, right, bottom, call.transparent, false);
  }
  int x1 = ClampedDrawInt(left), y1 = ClampedDrawInt(top), x2 = ClampedDrawInt(right),
      y2 = ClampedDrawInt(bottom);
  if (ClampedDrawInt(right - left) == 0 || ClampedDrawInt(bottom - top) == 0) return -1;
  CountSoftwareDraw(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  image::DrawMemImgStretched(call.target, &call.record->view, x1, y1, x2, y2, call.transparent, call.blend);
  return 0;
}

extern "C" int DrawImageCentred(float x, float y, double scale, double angle, ImageHandle handle,
                                int transparent, int mirror) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw && p != Prologue::Device) return Result(p);
  if (scale == 0.0) return -1;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale) || !std::isfinite(angle))
    return -1;
  if (p == Prologue::Device)
    return DrawImageCentredOnDevice(call.record, x, y, scale, angle, call.transparent, mirror);
  int centreX = ClampedDrawInt(x), centreY = ClampedDrawInt(y);
  CountSoftwareTurnedDraw(x, y, call.record->width, call.record->height, scale, angle);
  image::DrawMemImgRotated(call.target, &call.record->view, centreX, centreY, scale, angle,
                           call.transparent, mirror, call.blend);
  return 0;
}

extern "C" int DrawImageRotated(int x, int y, int cx, int cy, double scale, double angle,
                                ImageHandle handle, int transparent, int mirror) {
  if (State().started && State().drawArea.empty) return 0;
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  int width = record->width, height = record->height;
  float sf = static_cast<float>(scale);
  if (angle == 0.0 && scale == 1.0) {
    return mirror ? DrawImageMirrored(x - cx, y - cy, handle, transparent)
                  : DrawImage(x - cx, y - cy, handle, transparent);
  }
  if (angle == 0.0) {
    float left = static_cast<float>(x - cx * sf);
    float top = static_cast<float>(y - cy * sf);
    float right = left + static_cast<float>(width * scale);
    float bottom = top + static_cast<float>(height * scale);
    return mirror ? DrawImageStretched(right, top, left, bottom, handle, transparent)
                  : DrawImageStretched(left, top, right, bottom, handle, transparent);
  }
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
  if (!g.started || g.drawArea.empty) return 0;
  int w = call.record->width;
  // The draw area narrowed to the part for the length of the call.
  DrawArea saved = g.drawArea;
  image::MemImgRect savedRenderer = image::RendererDrawState().drawArea;
  int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  DrawArea& area = g.drawArea;
  area.left = std::max(area.left, x);
  area.top = std::max(area.top, y);
  area.right = static_cast<int>(std::min<int64_t>(area.right, right));
  area.bottom = static_cast<int>(std::min<int64_t>(area.bottom, bottom));
  int result = 0;
  if (area.right > area.left && area.bottom > area.top) {
    area.leftF = static_cast<float>(area.left);
    area.topF = static_cast<float>(area.top);
    area.rightF = static_cast<float>(area.right);
    area.bottomF = static_cast<float>(area.bottom);
    image::RendererDrawState().drawArea = image::MemImgRect{area.left, area.top, area.right, area.bottom};
    // Placed in 64 bits: a part far from the image's origin puts the image
    // beyond any target, where the clamped position leaves it too.
    const int placedY = ClampedDrawSum(int64_t{y} - sourceY);
    result = mirror ? DrawImageMirrored(ClampedDrawSum(int64_t{x} + sourceX + width - w), placedY,
                                        handle, transparent)
                    : DrawImage(ClampedDrawSum(int64_t{x} - sourceX), placedY, handle, transparent);
  }
  g.drawArea = saved;
  image::RendererDrawState().drawArea = savedRenderer;
  return result;
}

extern "C" int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, ImageHandle handle, int transparent) {
  DrawCall call{};
  Prologue p = Begin(handle, true, transparent, &call);
  if (p != Prologue::Draw && p != Prologue::Device) return Result(p);
  for (float v : {x1, y1, x2, y2, x3, y3, x4, y4}) {
    if (!std::isfinite(v)) return -1;
  }
  if (p == Prologue::Device) {
    const float corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return DrawImageQuadOnDevice(call.record, corners, call.transparent);
  }
  CountSoftwareQuadDraw(x1, y1, x2, y2, x3, y3, x4, y4);
  // The renderer takes top-left, top-right, bottom-left, bottom-right.
  image::MemImgPoint corners[4] = {{x1, y1}, {x2, y2}, {x4, y4}, {x3, y3}};
  image::DrawMemImgQuad(call.target, &call.record->view, corners, call.transparent, call.blend);
  return 0;
}

extern "C" int DrawImagePartStretched(float left, float top, float right, float bottom, int sourceX,
                                      int sourceY, int width, int height, ImageHandle handle,
                                      int transparent) {
  if (State().started && State().drawArea.empty) return 0;
  if (!FindImage(handle)) return -1;
  int part = CreateDerivedImage(sourceX, sourceY, width, height, handle);
  if (part < 0) return -1;
  int result = DrawImageStretched(left, top, right, bottom, part, transparent);
  DeleteImage(part);
  return result;
}
