// What the other SDL backend files need of the SDL windows.
#pragma once

#include <SDL.h>

#include "engine/platform/window.h"

namespace tesra::platform {
// The SDL window of an engine window, or null when it has none.
SDL_Window* SdlWindowOf(Window* window);
}  // namespace tesra::platform
