// CCharacter: the common base of the two machines and every projectile; it
// holds the position and declares the drawing operation.
#pragma once

#include "game/my_vector.h"

class CCharacter {
 public:
  // Defined from the start: projectile slots that were never launched are
  // still hit-tested and steered every frame.
  myVECTOR position{0, 0};

  virtual void Draw() {}

 protected:
  CCharacter() = default;
  ~CCharacter() = default;
};

// Draws a picture so that its point (cx, cy) lands on the world point, with
// the camera's zoom times scaleFactor, as every machine and projectile does.
void DrawAtWorldPoint(const myVECTOR& world, int cx, int cy, double scaleFactor, double angle, int image);
