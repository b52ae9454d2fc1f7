// The graphics subsystem's engine-wide state: one record, one instance.
#pragma once

#include "engine/graphics/screen_format.h"

namespace tesra::graphics {

struct GraphicsState {
  // Screen size and colour depth are kept settings: they survive engine
  // restarts and may be set before the engine starts.
  int screenWidth;
  int screenHeight;
  int colorDepth;
  TextureFormatTable textureFormats;
};

GraphicsState& State();

}  // namespace tesra::graphics
