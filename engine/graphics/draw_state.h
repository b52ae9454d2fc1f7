// The draw state every drawing call and both renderers read: the draw area
// as the renderers clip to it, blend mode and parameter, brightness,
// sampling mode, the vertex colour derived from them, and the blend image.
#pragma once

#include <cstdint>

#include "engine/image/memimg.h"

namespace tesra::graphics {

// The software renderer reads its part (draw area, blend mode and
// parameter, brightness) from here, put in use when graphics starts.
struct DrawState : image::MemImgDrawState {
  int drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic
  int maxAnisotropy;
  uint32_t vertexColor;  // ARGB: alpha = param when blending, else 255
  int blendImage;        // -1 none
};

DrawState& CurrentDrawState();
// Whether drawing in the current blend mode and parameter changes any
// pixel (image::BlendModeDraws).
bool BlendModeDraws();
// Every field to its default but the draw area, which stays the current one.
void ResetDrawState();
// The draw state goes to the software renderer (after its tables were made).
void UseDrawStateForRenderer();

}  // namespace tesra::graphics
