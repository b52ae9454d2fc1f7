// DrawRect on the render device: a filled rectangle is one quad cut to the
// draw area, an outline four one-pixel bands that the scissor rectangle
// cuts. Corners go in as whole coordinates (the device's pixel centres), so
// the covered pixels are exactly those of the software renderer; blend modes
// other than 0 take their state from device_blend_modes.cpp.
#include <algorithm>

#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/image/draw_rules.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// The colour unpacked and weighted by the brightness, with the vertex
// colour's alpha.
uint32_t Diffuse(uint32_t color) {
  const DrawState& draw = CurrentDrawState();
  int r = 0, g = 0, b = 0;
  UnpackColor(color, &r, &g, &b);
  uint32_t alpha = draw.vertexColor >> 24;
  return alpha << 24 | static_cast<uint32_t>(r * draw.brightRed / 255) << 16 |
         static_cast<uint32_t>(g * draw.brightGreen / 255) << 8 |
         static_cast<uint32_t>(b * draw.brightBlue / 255);
}

// The quad (TL, TR, BL) (BR, BL, TR); flat shading reads vertices 0 and 3.
void WriteQuad(float left, float top, float right, float bottom, uint32_t diffuse, bool everyVertex) {
  const float z = kDepth2D;
  ColouredVertex* v = ReserveColouredQuad();
  const float xs[6] = {left, right, left, right, left, right};
  const float ys[6] = {top, top, bottom, bottom, bottom, top};
  for (int i = 0; i < 6; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = z;
    if (everyVertex || i == 0 || i == 3) v[i].diffuse = diffuse;
  }
}

}  // namespace

int DrawRectOnDevice(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  const DrawArea& area = CurrentDrawArea();
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!DeviceExists()) return -1;
  if (!BlendModeDraws()) return 0;
  // Blend modes other than 0 bring their own state.
  const bool blending = CurrentDrawState().blendMode != image::kBlendModeNone;
  auto applyState = [blending] {
    if (blending) ApplyBlendModeState(nullptr, false);
    else ApplyUntexturedState();
  };
  uint32_t diffuse = Diffuse(color);
  if (fill) {
    left = std::max(left, area.left);
    top = std::max(top, area.top);
    right = std::min(right, area.right);
    bottom = std::min(bottom, area.bottom);
    if (right <= left || bottom <= top) return 0;
    applyState();
    WriteQuad(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
              static_cast<float>(bottom), diffuse, false);
    return 0;
  }
  // The bands are cut by the scissor rectangle, not here.
  image::MemImgRect bands[4];
  const int count = image::OutlineBands(left, top, right, bottom, bands);
  if (count == 0) return 0;
  applyState();
  for (int i = 0; i < count; ++i) {
    WriteQuad(static_cast<float>(bands[i].left), static_cast<float>(bands[i].top),
              static_cast<float>(bands[i].right), static_cast<float>(bands[i].bottom), diffuse, true);
  }
  return 0;
}

}  // namespace tesra::graphics
