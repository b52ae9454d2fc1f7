/*
 * Plane-vector maths in which Angle goes through Normalized and so shares its fallback: a
 * near-zero vector has angle 0.
 */
#include "game/my_vector.h"

#include <cmath>

double myVECTOR::Length() const { return std::sqrt(x * x + y * y); }

myVECTOR myVECTOR::Normalized() const {
  double length = std::sqrt(x * x + y * y);
  if (std::fabs(length) <= 0.00001) return myVECTOR(1.0, 0.0);
  return myVECTOR(x / length, y / length);
}

myVECTOR myVECTOR::Rotated(double angle) const {
  double c = std::cos(angle);
  double s = std::sin(angle);
  return myVECTOR(x * c - y * s, x * s + y * c);
}

myVECTOR myVECTOR::ToLocal(const myVECTOR& v) const {
  return myVECTOR(x * v.x + y * v.y, y * v.x - x * v.y);
}

double myVECTOR::Angle() const {
  myVECTOR n = Normalized();
  double angle = std::acos(n.x);
  // acos covers only 0 to pi, so y's sign picks the half: (0, -1) gives pi/2, returned as -pi/2.
  return n.y < 0 ? -angle : angle;
}
