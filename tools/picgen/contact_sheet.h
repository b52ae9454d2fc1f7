// A contact sheet of the game's pictures for looking at them: each picture
// alone at zoom 1 and 0.5, and game screens composed the way the game
// draws its machines, over the arena's background colour.
#pragma once

#include <map>
#include <string>

#include "tools/picgen/canvas.h"

namespace tesra::picgen {

// Draws `picture` with its point (cx, cy) on (x, y), scaled and turned
// clockwise by `angle`, sampling the nearest source pixel and mixing by its
// alpha, as the game's software renderer does.
void DrawRotated(Picture& target, const Picture& picture, double x, double y, double cx, double cy,
                 double scale, double angle);

// `pictures` maps each path of AllPictures to its picture.
Picture MakeContactSheet(const std::map<std::string, Picture>& pictures);

}  // namespace tesra::picgen
