// The keyboard of SDL in the engine's virtual-key codes.
#pragma once

#include <SDL.h>

namespace tesra::platform::sdl {

// The virtual-key code of the key at this position (US layout names), or 0
// for a key the engine has no code for.
int VirtualKeyOfScancode(SDL_Scancode scancode);

}  // namespace tesra::platform::sdl
