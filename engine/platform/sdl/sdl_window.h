// What the other SDL backend files need of the SDL windows.
#pragma once

#include <SDL.h>

#include "engine/platform/window.h"

namespace tesra::platform {
// The SDL window of an engine window, or null when it has none.
SDL_Window* SdlWindowOf(Window* window);
// Makes the SDL window of an engine window again for OpenGL when it was made
// without; false when that fails (the old window stays).
bool RemakeSdlWindowForGl(Window* window);
}  // namespace tesra::platform
