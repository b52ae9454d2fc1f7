// Pads through SDL's game-controller interface: SDL's mapping database, the
// SDL_GAMECONTROLLERCONFIG mappings SDL reads itself, and mapping files the
// program adds. Pads are found and let go of as they come and go; button
// presses are taken from the events so that a tap between two reads counts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/platform/sdl/sdl_pads.h"

namespace tesra::platform::sdl {

namespace {

struct OpenPad {
  SDL_GameController* controller;
  SDL_JoystickID id;
  uint32_t pressed;
};

struct PadService {
  bool started = false;  // the game-controller subsystem is ours
  bool open = false;
  std::vector<OpenPad> pads;  // in the order they were connected
};

PadService& Service() {
  static PadService service;
  return service;
}

// The engine's button bit of an SDL game-controller button.
uint32_t ButtonBit(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButtonA;
    case SDL_CONTROLLER_BUTTON_B: return PadButtonB;
    case SDL_CONTROLLER_BUTTON_X: return PadButtonX;
    case SDL_CONTROLLER_BUTTON_Y: return PadButtonY;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButtonBack;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButtonGuide;
    case SDL_CONTROLLER_BUTTON_START: return PadButtonStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButtonLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButtonRightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButtonLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButtonRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButtonUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButtonDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButtonLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButtonRight;
    default: return 0;
  }
}

bool StartSubsystem() {
  PadService& service = Service();
  if (service.started) return true;
  // Pads keep reporting while the window is in the background, as keys do
  // not; the engine decides what an inactive program reads.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  service.started = true;
  return true;
}

OpenPad* Find(SDL_JoystickID id) {
  for (OpenPad& pad : Service().pads) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

// Lets go of pads that are gone and opens every game controller not yet
// open, in device order (the order SDL found them).
void Rescan() {
  PadService& service = Service();
  for (auto it = service.pads.begin(); it != service.pads.end();) {
    if (SDL_GameControllerGetAttached(it->controller)) {
      ++it;
      continue;
    }
    SDL_GameControllerClose(it->controller);
    it = service.pads.erase(it);
  }
  int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index)) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0 || Find(id)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (!controller) continue;
    service.pads.push_back(OpenPad{controller, id, 0});
  }
}

// Brings SDL's pads up to date (connections included) and takes the pad
// events it has queued without disturbing the others, for the presses they
// hold; the window backend forwards the ones it pumps. Only the pads are
// updated: the window's events are the window thread's to pump.
void DrainPadEvents() {
  SDL_GameControllerUpdate();
  SDL_Event events[64];
  for (;;) {
    int count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    for (int i = 0; i < count; ++i) NotePadEvent(events[i]);
    if (count < 64) break;
  }
}

}  // namespace

bool OpenPads() {
  PadService& service = Service();
  if (service.open) return true;
  if (!StartSubsystem()) return false;
  service.open = true;
  Rescan();
  return true;
}

void ClosePads() {
  PadService& service = Service();
  for (OpenPad& pad : service.pads) {
    SDL_GameControllerRumble(pad.controller, 0, 0, 0);
    SDL_GameControllerClose(pad.controller);
  }
  service.pads.clear();
  service.open = false;
  if (service.started) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    service.started = false;
  }
}

void NotePadEvent(const SDL_Event& event) {
  if (event.type != SDL_CONTROLLERBUTTONDOWN) return;
  OpenPad* pad = Find(event.cbutton.which);
  if (pad) pad->pressed |= ButtonBit(event.cbutton.button);
}

int ReadPads(PadDevice* out, int capacity) {
  PadService& service = Service();
  if (!service.open) return 0;
  DrainPadEvents();
  Rescan();
  int count = 0;
  for (OpenPad& pad : service.pads) {
    if (count < capacity) {
      PadDevice& device = out[count++];
      device = PadDevice{};
      device.id = pad.id;
      for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        if (SDL_GameControllerGetButton(pad.controller, static_cast<SDL_GameControllerButton>(button)))
          device.buttons |= ButtonBit(button);
      }
      device.pressed = pad.pressed;
      static const SDL_GameControllerAxis kAxes[PadDeviceAxes] = {
          SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
          SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
      for (int axis = 0; axis < PadDeviceAxes; ++axis)
        device.axes[axis] = SDL_GameControllerGetAxis(pad.controller, kAxes[axis]);
      const char* name = SDL_GameControllerName(pad.controller);
      std::string text = name ? name : "";
      int fit = Utf8PrefixFitting(text, PadDeviceNameBytes - 1);
      memcpy(device.name, text.data(), static_cast<size_t>(fit));
      device.name[fit] = '\0';
    }
    pad.pressed = 0;
  }
  return count;
}

bool RumblePad(int32_t id, uint16_t lowFrequency, uint16_t highFrequency, uint32_t durationMs) {
  OpenPad* pad = Find(id);
  return pad && SDL_GameControllerRumble(pad->controller, lowFrequency, highFrequency, durationMs) == 0;
}

int AddPadMappingFile(const char* path) {
  // Mappings may be added before the pads are opened; SDL keeps them.
  if (!StartSubsystem()) return -1;
  int added = SDL_GameControllerAddMappingsFromFile(path);
  return added < 0 ? -1 : added;
}

}  // namespace tesra::platform::sdl
