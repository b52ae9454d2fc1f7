// Drawing rules both render paths follow, kept once here below graphics:
// the blend mode numbers and what each mode does with its parameter, and
// the bands an outlined rectangle is drawn as.
#pragma once

#include "engine/image/memimg.h"

namespace tesra::image {

// The blend modes SetDrawBlendMode takes. 5 to 9 and 12 to 14 are accepted
// and draw nothing.
enum BlendModeNumber : int {
  kBlendModeNone = 0,           // opaque (keyed or alpha by the transparency flag)
  kBlendModeAlpha = 1,          // D + w (S - D)
  kBlendModeAdd = 2,            // D + w S
  kBlendModeSubtract = 3,       // D - w S
  kBlendModeMultiply = 4,       // D S
  kBlendModeInverse = 10,       // D + w ((1 - S) - D)
  kBlendModeMultiplyAlpha = 11, // D (1 - w + w S)
  kBlendModeHighest = 14,
};

// Whether drawing in mode with parameter param (0 to 255) changes any
// pixel: modes 0, 4, 10 and 11 always; alpha, add and subtract only above
// parameter 0; the other numbers never.
constexpr bool BlendModeDraws(int mode, int param) {
  switch (mode) {
    case kBlendModeNone:
    case kBlendModeMultiply:
    case kBlendModeInverse:
    case kBlendModeMultiplyAlpha: return true;
    case kBlendModeAlpha:
    case kBlendModeAdd:
    case kBlendModeSubtract: return param > 0;
    default: return false;
  }
}

// Whether the parameter weighs the source in mode: every drawing mode but
// 0 and the plain multiplication.
constexpr bool BlendModeWeighsByParam(int mode) {
  return mode != kBlendModeNone && mode != kBlendModeMultiply && BlendModeDraws(mode, 255);
}

// Whether mode and parameter put the source on the target as it is: mode 0,
// or alpha at full weight.
constexpr bool BlendModeCopies(int mode, int param) {
  return mode == kBlendModeNone || (mode == kBlendModeAlpha && param == 255);
}

// The alpha of the vertex colour on the render device: the parameter in a
// blending mode, opaque in mode 0.
constexpr int BlendModeVertexAlpha(int mode, int param) { return mode != kBlendModeNone ? param : 255; }

// The one-pixel bands of the outline of the rectangle from (x1, y1) to
// (x2, y2), corners in any order, right and bottom exclusive: top row,
// right column, left column, bottom row, meeting without overlapping so
// that each pixel of the outline is drawn once (a blended pixel drawn twice
// would show). A one-column outline has no left band, a one-row outline no
// side or bottom bands, an outline under three columns wide no bottom band
// between its sides; an empty rectangle has no outline. Writes the non-empty
// bands to bands and returns how many (0 to 4).
int OutlineBands(int x1, int y1, int x2, int y2, MemImgRect bands[4]);

}  // namespace tesra::image
