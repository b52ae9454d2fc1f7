// The draw state every drawing call reads: blend mode and parameter,
// brightness, sampling mode, the vertex colour derived from them, and the
// blend image. The software renderer's own copy is kept in step here.
#pragma once

#include <cstdint>

namespace tesra::graphics {

struct DrawState {
  int blendMode;   // 0 none
  int blendParam;  // 0-255
  int brightRed, brightGreen, brightBlue;
  int drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic
  int maxAnisotropy;
  uint32_t vertexColor;  // ARGB: alpha = param when blending, else 255
  int blendImage;        // -1 none
};

DrawState& CurrentDrawState();
// Whether drawing in the current blend mode and parameter changes any
// pixel (image::BlendModeDraws).
bool BlendModeDraws();
// Every field to its default and the software renderer's copy with it.
void ResetDrawState();
// Puts the draw area and state into the software renderer again after it
// reset its own copy.
void SyncRendererState();

}  // namespace tesra::graphics
