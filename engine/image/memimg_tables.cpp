// The software renderer's lookup tables, which replace the divisions of the
// blend equations by table reads, and the draw state in use.
#include "engine/image/memimg_tables.h"

#include <climits>

namespace tesra::image {

namespace {

// Holds the one record of blend tables and draw state that the renderer shares. RendererState
// builds it on first access, so callers need no set-up call, while InitializeMemImgTables may run
// again to restore the default draw state and blend parameters without rebuilding the three large
// tables.
MemImgRendererState rendererState;

const MemImgDrawState defaultDrawState = DefaultMemImgDrawState();

void BuildTables(MemImgRendererState& s) {
  for (int p = 0; p < 256; ++p) {
    for (int d = -255; d <= 255; ++d) s.alphaTable[p][d + 255] = static_cast<int16_t>(p * d / 255);
    for (int c = 0; c < 256; ++c) s.scaleTable[p][c] = static_cast<uint8_t>(c * p / 255);
  }
  for (int t = 0; t < 64; ++t)
    for (int r = 0; r < 64; ++r)
      for (int j = 0; j < 64; ++j)
        s.blend64Table[t][r][j] = static_cast<uint8_t>((r * t + j * (63 - t)) / 63);
  s.tablesBuilt = true;
}

}  // namespace

MemImgRendererState& RendererState() {
  if (!rendererState.tablesBuilt) InitializeMemImgTables();
  return rendererState;
}

MemImgDrawState DefaultMemImgDrawState() {
  return MemImgDrawState{MemImgRect{0, 0, INT_MAX, INT_MAX}, 0, 255, 255, 255, 255};
}

void UseMemImgDrawState(const MemImgDrawState* state) {
  // Only the pointer is kept, so the caller's state must outlive its use; null goes back to the
  // default.
  RendererState().drawState = state ? state : &defaultDrawState;
}

const MemImgDrawState& MemImgDrawStateInUse() { return *RendererState().drawState; }

void InitializeMemImgTables() {
  if (!rendererState.tablesBuilt) BuildTables(rendererState);
  rendererState.drawState = &defaultDrawState;
  SetBlendImageParams(0, 255);
}

void SetBlendImageParams(int border, int rangeParam) {
  if (border < 0) border = 0;
  if (border > 255) border = 255;
  if (rangeParam < 0) rangeParam = 0;
  if (rangeParam > 255) rangeParam = 255;
  const int range = rangeParam + 1;
  // Border 128 with rangeParam 255 gives 128 x 512 / 256 = 256, so each entry equals its v; border
  // 0 lifts every entry to 255.
  const int scaledBorder = border * (65536 / range + 256) / 256;
  for (int v = 0; v < 256; ++v) {
    int entry = v * 256 / range - scaledBorder + 256;
    if (entry > 255) entry = 255;
    if (entry < 0) entry = 0;  // only reachable when the scaled border is 256 or more
    rendererState.blendImageTable[v] = static_cast<uint8_t>(entry);
  }
}

}  // namespace tesra::image
