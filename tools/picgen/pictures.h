// The fifteen pictures of NEBULA FRAY: their files, sizes and rotation
// centres, and the code that draws each of them.
#pragma once

#include <string>
#include <vector>

#include "tools/picgen/canvas.h"

namespace tesra::picgen {

// Where the game places a picture: the point (centreX, centreY) of the
// picture is the one that lands on the machine's or projectile's screen
// point. Every picture is twice its centre in each direction, so the centre
// is also the middle of the picture. At angle 0 every picture faces +x
// except the fireballs, which the game turns by a further quarter turn and
// so face +y.
struct PictureInfo {
  const char* path;  // relative to the game's folder, forward slashes
  int width;
  int height;
  int centreX;
  int centreY;
};

// The fifteen pictures in the order the game loads them (player, then enemy).
const std::vector<PictureInfo>& AllPictures();

// Draws the picture with the given path (one of AllPictures); an empty
// picture for an unknown path. Same input, same pixels: nothing random is
// left unseeded.
Picture DrawPicture(const std::string& path);

// Where the game attaches the parts to the machines, in the machine's own
// frame (x forward, y to its right, world units at zoom 1).
struct Attachment {
  double x;
  double y;
};
inline constexpr Attachment kPlayerCannonMount{27, 43};
inline constexpr Attachment kEnemyRightArm{18, 73};
inline constexpr Attachment kEnemyLeftArm{18, -73};
// The cannon picture is turned by the aim's angle less this, so its barrel
// is drawn this far clockwise of the picture's +x axis.
inline constexpr double kCannonBarrelAngle = 0.137;

}  // namespace tesra::picgen
