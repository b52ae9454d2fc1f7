// The software renderer's lookup tables and engine-wide state: one record
// with one instance (memimg_tables.cpp).
#pragma once

#include <cstdint>

#include "engine/image/memimg.h"

namespace tesra::image {

struct MemImgRendererState {
  // alphaTable[p][d + 255] = p x d / 255, truncated toward zero.
  int16_t alphaTable[256][511];
  // scaleTable[m][c] = c x m / 255, truncated.
  uint8_t scaleTable[256][256];
  // blend64Table[t][r][j] = (r x t + j x (63 - t)) / 63, truncated.
  uint8_t blend64Table[64][64][64];
  uint8_t blendImageTable[256];
  const MemImgDrawState* drawState;  // in use, never null once built
  bool tablesBuilt;
};

// The tables, built on first use when InitializeMemImgTables has not run.
MemImgRendererState& RendererState();

}  // namespace tesra::image
