/*
 * Checks the vector maths against hand-worked values, with the weight on its edges: lengths either
 * side of the fallback limit, the jump between +pi and -pi, and the direction of a positive turn.
 */
#include "game/my_vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(MyVector, NormalizedFallsBackToPlusXForTinyVectors) {
  struct Case {
    myVECTOR in;
    double x, y;
  };
  const Case cases[] = {
      {{0, 0}, 1, 0},           {{0.000007, -0.000007}, 1, 0},  // length 0.0000099
      {{-0.0000099, 0}, 1, 0},                                  // just below the limit
      {{0, -0.0000101}, 0, -1},                                 // just above it
      {{3, 4}, 0.6, 0.8},
  };
  for (const Case& c : cases) {
    myVECTOR n = c.in.Normalized();
    EXPECT_NEAR(n.x, c.x, 1e-12) << c.in.x << "," << c.in.y;
    EXPECT_NEAR(n.y, c.y, 1e-12) << c.in.x << "," << c.in.y;
  }
}

TEST(MyVector, AngleRunsFromMinusPiToPi) {
  EXPECT_DOUBLE_EQ(myVECTOR(1, 0).Angle(), 0.0);
  EXPECT_DOUBLE_EQ(myVECTOR(0, 1).Angle(), kPi / 2);
  EXPECT_DOUBLE_EQ(myVECTOR(0, -1).Angle(), -kPi / 2);
  EXPECT_DOUBLE_EQ(myVECTOR(-1, 0).Angle(), kPi);
  EXPECT_DOUBLE_EQ(myVECTOR(0, 0).Angle(), 0.0);
  // The squared length 1 + 1e-18 rounds to 1, so acos sees exactly -1 and gives pi; the negative y
  // alone turns that into -pi.
  EXPECT_NEAR(myVECTOR(-1, -1e-9).Angle(), -kPi, 1e-6);
}

TEST(MyVector, RotatedAndToLocal) {
  myVECTOR a(2, 3);
  // A quarter turn takes (x, y) to (-y, x); cos(kPi / 2) is not exactly 0 in doubles, hence the
  // tolerance.
  myVECTOR r = a.Rotated(kPi / 2);
  EXPECT_NEAR(r.x, -3, 1e-12);
  EXPECT_NEAR(r.y, 2, 1e-12);
  r = a.Rotated(-kPi / 2);
  EXPECT_NEAR(r.x, 3, 1e-12);
  EXPECT_NEAR(r.y, -2, 1e-12);

  myVECTOR l = myVECTOR(0, 1).ToLocal(myVECTOR(1, 0));
  EXPECT_DOUBLE_EQ(l.x, 0);
  EXPECT_DOUBLE_EQ(l.y, 1);
  // Measured against itself, a unit vector lies wholly along the frame's x axis.
  l = myVECTOR(0, 1).ToLocal(myVECTOR(0, 1));
  EXPECT_DOUBLE_EQ(l.x, 1);
  EXPECT_DOUBLE_EQ(l.y, 0);
}

TEST(MyVector, ArithmeticLeavesOperandsUnchanged) {
  myVECTOR a(1, 2), b(10, 20);
  myVECTOR sum = a + b, diff = b - a, scaled = a * 2.5;
  EXPECT_EQ(sum.x, 11);
  EXPECT_EQ(sum.y, 22);
  EXPECT_EQ(diff.x, 9);
  EXPECT_EQ(diff.y, 18);
  EXPECT_EQ(scaled.x, 2.5);
  EXPECT_EQ(scaled.y, 5);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(b.y, 20);
  EXPECT_DOUBLE_EQ(myVECTOR(3, 4).Length(), 5);
}

}  // namespace
