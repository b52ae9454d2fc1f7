// The 320 x 240 emulation rule and the checks built on it: every part of the
// engine that sizes or presents the screen asks here.
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/lifecycle.h"

namespace tesra::graphics {

bool ToEmulationSize(int* width, int* height) {
  if (*width != kEmulatedWidth || *height != kEmulatedHeight) return false;
  *width = kEmulationWidth;
  *height = kEmulationHeight;
  return true;
}

bool EmulationInEffect() {
  const GraphicsState& g = State();
  return g.emulation320x240 && g.screenWidth == kEmulationWidth && g.screenHeight == kEmulationHeight;
}

bool FullScreenPossible(int width, int height) {
  if (HasDisplayMode(width, height)) return true;
  return !SoftwareRenderingOnly() && ToEmulationSize(&width, &height);
}

bool StartEmulationIfEmulatedSize() {
  GraphicsState& g = State();
  if (!ToEmulationSize(&g.screenWidth, &g.screenHeight)) return false;
  g.emulation320x240 = 1;
  return true;
}

}  // namespace tesra::graphics
