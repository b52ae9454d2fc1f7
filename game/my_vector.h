// myVECTOR: the game's plane vector of two doubles. x grows to the right and
// y downward, so a positive angle turns clockwise on the screen.
#pragma once

class myVECTOR {
 public:
  double x;
  double y;

  myVECTOR() = default;
  myVECTOR(double x, double y) : x(x), y(y) {}

  myVECTOR operator+(const myVECTOR& b) const { return myVECTOR(x + b.x, y + b.y); }
  myVECTOR operator-(const myVECTOR& b) const { return myVECTOR(x - b.x, y - b.y); }
  myVECTOR operator*(double s) const { return myVECTOR(x * s, y * s); }

  double Length() const;
  // A unit vector; vectors of length 0.00001 or less give (1, 0).
  myVECTOR Normalized() const;
  myVECTOR Rotated(double angle) const;
  // This vector in the frame of the unit vector v: x along v, y across it
  // (positive on v's positive-angle side).
  myVECTOR ToLocal(const myVECTOR& v) const;
  // The angle from -pi to pi, from arccos of the normalised x; (-1, 0) gives +pi.
  double Angle() const;
};
