#include "game/pad_input.h"

#include "engine/tesra.h"

PadControls padControls;

namespace {
constexpr int kTriggerPressed = 500;  // thousandths of a trigger's travel
constexpr double kAimDistance = 150;  // pixels from the machine to the aiming point
// Where the stick last put the cursor: a mouse that is somewhere else has
// moved since, and aims again.
int placedX = -100000, placedY = -100000;
int lastMouseX = -100000, lastMouseY = -100000;
}  // namespace

void ReadPadControls() {
  PadControls& pad = padControls;
  PadState state{};
  GetPadState(0, &state);
  pad.connected = state.connected != 0;
  pad.toward = -state.leftY / 1000.0;
  pad.circle = -state.leftX / 1000.0;
  bool fire = (state.buttons & PAD_BUTTON_A) || state.rightTrigger >= kTriggerPressed;
  bool boost = (state.buttons & (PAD_BUTTON_LEFT_SHOULDER | PAD_BUTTON_RIGHT_SHOULDER)) ||
               state.leftTrigger >= kTriggerPressed;
  bool start = (state.buttons & (PAD_BUTTON_A | PAD_BUTTON_START)) != 0;
  pad.fireHold = fire ? pad.fireHold + 1 : 0;
  pad.boostHold = boost ? pad.boostHold + 1 : 0;
  pad.startHold = start ? pad.startHold + 1 : 0;

  int mouseX = 0, mouseY = 0;
  GetMousePosition(&mouseX, &mouseY);
  bool mouseMoved = (mouseX != lastMouseX || mouseY != lastMouseY) && (mouseX != placedX || mouseY != placedY);
  lastMouseX = mouseX;
  lastMouseY = mouseY;
  if (state.rightX != 0 || state.rightY != 0) {
    pad.stickAims = true;
    pad.aim = myVECTOR(state.rightX, state.rightY).Normalized();
  } else if (mouseMoved || !pad.connected) {
    pad.stickAims = false;
  }
}

void PlaceCursorOnPadAim(const myVECTOR& machineOnScreen) {
  if (!padControls.stickAims) return;
  myVECTOR point = machineOnScreen + padControls.aim * kAimDistance;
  placedX = static_cast<int>(point.x);
  placedY = static_cast<int>(point.y);
  SetMousePosition(placedX, placedY);
  // Read back: the position as GetMousePosition gives it after the move.
  GetMousePosition(&placedX, &placedY);
  lastMouseX = placedX;
  lastMouseY = placedY;
}

void RumbleForHit() {
  if (padControls.connected) StartPadRumble(0, 600, 150);
}

void RumbleForExplosion() {
  if (padControls.connected) StartPadRumble(0, 1000, 1200);
}
