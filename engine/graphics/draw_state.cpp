// The draw state and its setters. The vertex colour the render device uses
// is kept in step with blend parameter and brightness.
#include "engine/graphics/draw_state.h"

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/renderer.h"
#include "engine/image/draw_rules.h"
#include "engine/image/memimg.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {
int Clamp255(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Packs alpha into the top byte, then red, green and blue, so brightness 128, 200, 64 with alpha
// 255 gives 0xFF80C840. The channels are not masked here, so a value above 255 would spill into
// its neighbour; the setters clamp first and call this after storing.
void Refresh() {
  DrawState& d = CurrentDrawState();
  uint32_t alpha = static_cast<uint32_t>(image::BlendModeVertexAlpha(d.blendMode, d.blendParam));
  d.vertexColor = alpha << 24 | static_cast<uint32_t>(d.brightRed) << 16 |
                  static_cast<uint32_t>(d.brightGreen) << 8 | static_cast<uint32_t>(d.brightBlue);
}
}  // namespace

bool BlendModeDraws() {
  const DrawState& d = CurrentDrawState();
  return image::BlendModeDraws(d.blendMode, d.blendParam);
}

void ResetDrawState() {
  DrawState& d = CurrentDrawState();
  // The assignment below replaces the whole state, so the draw area is copied out first to survive
  // the reset.
  const image::MemImgRect area = d.drawArea;
  d = DrawState{{area, image::kBlendModeNone, 255, 255, 255, 255}, 0, 1, 0xFFFFFFFFu, -1};
  Refresh();
}

void UseDrawStateForRenderer() { image::UseMemImgDrawState(&CurrentDrawState()); }

}  // namespace tesra::graphics

using namespace tesra::graphics;

extern "C" int SetDrawBlendMode(int blendMode, int blendParam) {
  if (blendMode < 0 || blendMode > tesra::image::kBlendModeHighest) return -1;
  DrawState& d = CurrentDrawState();
  // Quads already batched belong to the old blend state, so they go out before it changes.
  FlushDrawBatch();
  d.blendMode = blendMode;
  // A parameter out of range is clamped (300 becomes 255), whereas a bad mode is refused above
  // with nothing changed.
  d.blendParam = blendParam < 0 ? 0 : blendParam > 255 ? 255 : blendParam;
  Refresh();
  return 0;
}

extern "C" int SetDrawBright(int red, int green, int blue) {
  DrawState& d = CurrentDrawState();
  red = Clamp255(red);
  green = Clamp255(green);
  blue = Clamp255(blue);
  // Compared after clamping, so asking for 300 when 255 is set counts as no change and leaves the
  // batch unbroken.
  if (red == d.brightRed && green == d.brightGreen && blue == d.brightBlue) return 0;
  FlushDrawBatch();
  d.brightRed = red;
  d.brightGreen = green;
  d.brightBlue = blue;
  Refresh();
  return 0;
}

// The top byte is ignored: 0xFF80C840 sets 128, 200, 64.
extern "C" int SetDrawBrightPacked(uint32_t rgb) {
  return SetDrawBright(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                       static_cast<int>(rgb & 0xFF));
}

extern "C" int SetDrawMode(int drawMode) {
  if (drawMode < 0 || drawMode > 2) return -1;
  FlushDrawBatch();
  CurrentDrawState().drawMode = drawMode;
  ActiveRenderer().setDrawMode(drawMode);
  return 0;
}

extern "C" int SetBlendImage(ImageHandle handle) {
  if (handle == -1) {
    CurrentDrawState().blendImage = -1;
    return 0;
  }
  // An unknown handle fails and leaves the earlier blend image set.
  if (!FindImage(handle)) return -1;
  FlushDrawBatch();
  CurrentDrawState().blendImage = handle;
  return 0;
}
