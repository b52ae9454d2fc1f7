// The game pad's part of the controls (the first pad): the left stick moves
// as W/S/A/D do, the right stick aims, the right trigger or A fires, the left
// trigger or a shoulder boosts, A or Start leaves the title. Mouse and keys
// keep working beside it; whichever aimed last aims.
#pragma once

#include "game/my_vector.h"

struct PadControls {
  bool connected = false;
  double toward = 0;  // -1..1: toward the enemy (W) positive, away (S) negative
  double circle = 0;  // -1..1: A positive, D negative
  bool stickAims = false;  // the right stick aims (it was used after the mouse)
  myVECTOR aim{1, 0};      // the right stick's direction while it aims
  int fireHold = 0;        // frames the fire control has been held
  int boostHold = 0;
  int startHold = 0;
};

extern PadControls padControls;

// Reads the first pad once a frame (before the machines move).
void ReadPadControls();
// Puts the cursor on the aiming point when the stick aims: distance pixels
// from the machine's screen position, in the stick's direction.
void PlaceCursorOnPadAim(const myVECTOR& machineOnScreen);
// A short rumble when the player's machine is hit, a long one when it
// explodes (nothing without a pad).
void RumbleForHit();
void RumbleForExplosion();
