// CControl: the scene controller. It owns both machines, counts how long each
// key and mouse button is held, runs the title / play / lose / win states,
// frames both machines with its camera and draws the background and texts.
#pragma once

#include "game/enemy.h"
#include "game/player.h"

class CControl {
 public:
  CPlayer player;
  CEnemy enemy;
  myVECTOR camera;
  double zoom = 1.0;
  int state = 0;  // 0 title, 1 play, 2 lose, 3 win
  int stateTimer = 0;
  int font;
  bool screenshotKeyHeld = false;

  CControl();
  virtual ~CControl() = default;

  // One frame: input holds, scene state, updates, camera, drawing.
  void Frame();
  void DrawTexts();
};

// The one controller; null before creation and after destruction.
extern CControl* pControl;

// Frames each key code 0-99 and each mouse button has been held, 0 when up.
extern int keyHold[100];
extern int leftHold;
extern int rightHold;

// A world point on the draw target: (p - camera) x zoom + (320, 240).
myVECTOR WorldToScreen(const myVECTOR& p);
