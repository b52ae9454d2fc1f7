// Pixel coordinates that the drawing calls compute from what a program
// passes (float corners, int positions plus offsets) brought into int on
// one rule for both render paths. Every draw target and image is far
// smaller than either limit below (32 textures a side), so a clamped
// coordinate still lies outside every target, and the sums the drawing
// code forms from one cannot overflow.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tesra::graphics {

// Float coordinates: at most a billion pixels either way.
constexpr int kDrawCoordinateLimit = 1000000000;
// Int positions formed from int parts: at most 2^24 either way, where a
// float still holds every whole number, so an image placed there keeps its
// width when the device path turns the position into float corners.
constexpr int kDrawPositionLimit = 1 << 24;

// A float coordinate as int (NaN: 0).
inline int ClampedDrawInt(double value) {
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(value, -double{kDrawCoordinateLimit}, double{kDrawCoordinateLimit}));
}

// A coordinate formed in 64 bits from int parts.
inline int ClampedDrawSum(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, -kDrawPositionLimit, kDrawPositionLimit));
}

}  // namespace tesra::graphics
