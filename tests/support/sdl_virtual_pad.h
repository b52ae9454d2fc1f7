// SDL's virtual joystick as a plugged-in game controller, for the tests of
// the SDL pad backend and of pads through the real backends.
#pragma once

#include <SDL.h>

namespace tesra::testing {

// The rumble a virtual controller has received: how often, and the last
// strengths of the low- and high-frequency motors.
struct RumbleSeen {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

inline int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* seen = static_cast<RumbleSeen*>(userdata);
  seen->calls += 1;
  seen->low = low;
  seen->high = high;
  return 0;
}

// Attaches a virtual game controller with every button and axis, its rumble
// recorded into rumble (kept alive by the caller while attached). Returns its
// device index, or -1 (SDL_GetError says why).
inline int AttachController(const char* name, RumbleSeen* rumble) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = name;
  desc.userdata = rumble;
  desc.Rumble = RecordRumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace tesra::testing
