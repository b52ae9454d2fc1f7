// CControl: the scene controller, the one object the frame loop drives.
#pragma once

class CControl {
 public:
  CControl();
  virtual ~CControl();
  // One frame of the game: input holds, scene state, updates, camera, drawing.
  void Frame();
};

// The one controller; null before creation and after destruction.
extern CControl* pControl;
