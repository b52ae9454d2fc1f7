// The one instance of the graphics state and the screen size and depth
// accessors engine start-up and the other graphics parts read.
#include "engine/graphics/graphics_state.h"

#include "engine/core/subsystem_hooks.h"

namespace tesra::graphics {

namespace {
GraphicsState state{};
}  // namespace

GraphicsState& State() { return state; }

int ScreenWidth() { return state.screenWidth; }
int ScreenHeight() { return state.screenHeight; }
void SetScreenSize(int width, int height) {
  state.screenWidth = width;
  state.screenHeight = height;
}
int ColorDepth() { return state.colorDepth; }
void SetColorDepth(int depth) { state.colorDepth = depth; }
TextureFormatTable& TextureFormats() { return state.textureFormats; }

}  // namespace tesra::graphics
