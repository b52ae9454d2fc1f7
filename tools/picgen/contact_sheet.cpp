// The contact sheet: every picture at zoom 1 and 0.5 with its rotation
// centre marked, then four game screens composed with the game's own
// placement rules (attachment points, rotation centres, angles, zoom).
#include "tools/picgen/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/picgen/pictures.h"

namespace tesra::picgen {
namespace {

constexpr double kQuarter = 1.570796325;

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A vector of almost no length becomes (1, 0), which spares callers a division by zero and makes
// its Angle 0.
Vec Normalized(Vec a) {
  const double l = Length(a);
  return std::abs(l) <= 0.00001 ? Vec{1, 0} : Vec{a.x / l, a.y / l};
}
Vec Rotated(Vec a, double t) {
  return {a.x * std::cos(t) - a.y * std::sin(t), a.x * std::sin(t) + a.y * std::cos(t)};
}
// acos yields only 0 to pi, so the sign comes from y: (0, -1) gives minus a quarter turn. The
// clamp keeps rounding from pushing the value outside the domain of acos.
double Angle(Vec a) {
  const Vec n = Normalized(a);
  const double t = std::acos(std::clamp(n.x, -1.0, 1.0));
  return n.y < 0 ? -t : t;
}

// x1 and y1 are exclusive, and the rectangle is clipped to the picture.
void FillRect(Picture& p, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
      uint8_t* d = p.At(x, y);
      d[0] = r, d[1] = g, d[2] = b, d[3] = 255;
    }
}

// Copies all four channels without blending, skipping pixels that fall outside the target.
void Blit(Picture& target, const Picture& source, int x0, int y0) {
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      if (x0 + x < 0 || y0 + y < 0 || x0 + x >= target.width || y0 + y >= target.height) continue;
      std::copy_n(source.At(x, y), 4, target.At(x0 + x, y0 + y));
    }
}

Picture Screen() {
  Picture s{640, 480, {}};
  s.rgba.assign(640 * 480 * 4, 0);
  FillRect(s, 0, 0, 640, 480, 10, 10, 30);  // the arena's background
  return s;
}

// Deterministic jitter for the after-images and the shell glow.
struct Dice {
  uint32_t state;
  int UpTo(int n) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same sequence on every
    // run.
    state = state * 1664525u + 1013904223u;
    // Drops the low bits, which repeat soonest in a generator of this kind. The result includes n
    // itself: UpTo(10) gives 0 to 10.
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(n + 1));
  }
};

// One game screen with its own camera, zoom and dice. Set the camera and zoom, by Frame or
// directly, before drawing, because each draw uses them at once. It only points to the pictures,
// so the map has to outlive it.
struct Scene {
  const std::map<std::string, Picture>* pics;
  Picture screen = Screen();
  Vec camera{0, 0};
  double zoom = 1;
  Dice dice{12345};

  // `at` throws for a path that isn't in the map, so a scene needs every picture it draws.
  const Picture& Pic(const char* path) const { return pics->at(path); }
  // The camera's position lands on (320, 240), the middle of the 640 by 480 screen.
  Vec ToScreen(Vec p) const { return (p - camera) * zoom + Vec{320, 240}; }
  // cx and cy are the rotation centre in the picture's own pixels, and that point lands on
  // `world`. The jitter is added after the zoom, in screen pixels.
  void Draw(Vec world, double cx, double cy, double scale, double angle, const char* path,
            int jx = 0, int jy = 0) {
    const Vec s = ToScreen(world);
    DrawRotated(screen, Pic(path), static_cast<int>(s.x) + jx, static_cast<int>(s.y) + jy, cx, cy,
                scale, angle);
  }
  // Centres the view between the two and zooms out only beyond a distance of 450: 900 apart gives
  // 0.5. The test for 0 avoids dividing by it.
  void Frame(Vec player, Vec enemy) {
    camera = (player + enemy) * 0.5;
    const double d = Length(player - enemy);
    zoom = (d == 0 || 450 / d > 1) ? 1 : 450 / d;
  }

  // Later draws cover earlier ones: the fireballs lie lowest, then the cannon, then the body and
  // boosters.
  void Player(Vec pos, Vec heading, Vec aim, const std::vector<std::pair<Vec, Vec>>& fireballs) {
    for (size_t i = 0; i < fireballs.size(); ++i) {
      static const char* kFlames[] = {"pics/Player/FireBall_1.png", "pics/Player/FireBall_2.png",
                                      "pics/Player/FireBall_3.png"};
      // Taking off a quarter turn makes the picture's downward direction point along the flight.
      Draw(fireballs[i].first, 26, 65, zoom, Angle(fireballs[i].second) - kQuarter, kFlames[i % 3]);
    }
    const double theta = Angle(heading);
    // The mount is turned with the heading so that it stays at one spot on the body, while the
    // cannon's own angle depends on the aim alone.
    Draw(pos + Rotated({kPlayerCannonMount.x, kPlayerCannonMount.y}, theta), 154, 184, zoom,
         Angle(Rotated(aim, -kCannonBarrelAngle)), "pics/Player/Cannon.png");
    for (const char* part :
         {"pics/Player/Body.png", "pics/Player/Booster_top.png", "pics/Player/Booster_bottom.png"})
      Draw(pos, 133, 140, zoom, theta, part);
  }

  // Draws after-images, body and arms from back to front. Only the direction of `armAngle` counts:
  // (1, 0) leaves both arms along `facing`, (0, 1) turns them a quarter turn to opposite sides.
  void Enemy(Vec pos, Vec facing, Vec velocity, Vec armAngle) {
    const double af = Angle(facing);
    // Five after-images at 1, 4, 7, 10 and 13 steps back along the velocity, each shifted by -5 to
    // 5 screen pixels.
    for (int i = 1; i <= 13; i += 3) {
      const int jy = dice.UpTo(10) - 5, jx = dice.UpTo(10) - 5;
      Draw(pos - velocity * i, 45, 105, zoom, af, "pics/Enemy/Shadow.png", jx, jy);
    }
    Draw(pos, 45, 105, zoom, af, "pics/Enemy/Body.png");
    const double h = Angle(armAngle);
    Draw(pos + Rotated({kEnemyRightArm.x, kEnemyRightArm.y}, af), 82, 177, zoom,
         Angle(Rotated(facing, h)), "pics/Enemy/Arm_R.png");
    Draw(pos + Rotated({kEnemyLeftArm.x, kEnemyLeftArm.y}, af), 82, 32, zoom,
         Angle(Rotated(facing, -h)), "pics/Enemy/Arm_L.png");
  }

  void Shell(Vec pos, double scale) {
    Draw(pos, 50, 50, scale, 0, "pics/Enemy/LC_1.png");
    // Moving the rotation centre between 30 and 70 shifts the glow by up to 20 picture pixels
    // around `pos`. The order of dice calls matters here, as swapping them changes the sheet.
    const int cy = 30 + dice.UpTo(40), cx = 30 + dice.UpTo(40);
    Draw(pos, cx, cy, scale, 0, "pics/Enemy/LC_2.png");
  }
};

// A marker on a picture's rotation centre.
void Cross(Picture& p, int x, int y) {
  for (int d = -4; d <= 4; ++d) {
    FillRect(p, x + d, y, x + d + 1, y + 1, 255, 0, 255);
    FillRect(p, x, y + d, x + 1, y + d + 1, 255, 0, 255);
  }
}

}  // namespace

// Works backwards: for each target pixel near the turned picture it finds the source pixel that
// lands there. Going forwards from the source would leave gaps when rotating or enlarging. (x, y)
// is where the picture's point (cx, cy) ends up.
void DrawRotated(Picture& target, const Picture& picture, double x, double y, double cx, double cy,
                 double scale, double angle) {
  if (scale <= 0 || picture.width == 0) return;
  const double c = std::cos(angle), s = std::sin(angle);
  // Bounding box of the turned picture.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& [u, v] : {std::pair<double, double>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    const double px = (u * picture.width - cx) * scale, py = (v * picture.height - cy) * scale;
    const double tx = x + px * c - py * s, ty = y + px * s + py * c;
    minX = std::min(minX, tx), maxX = std::max(maxX, tx);
    minY = std::min(minY, ty), maxY = std::max(maxY, ty);
  }
  // One pixel of margin covers rounding, and clipping to the target makes the At calls below stay
  // in range.
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
  const int x1 = std::min(target.width, static_cast<int>(std::ceil(maxX)) + 1);
  const int y1 = std::min(target.height, static_cast<int>(std::ceil(maxY)) + 1);
  for (int ty = y0; ty < y1; ++ty) {
    for (int tx = x0; tx < x1; ++tx) {
      const double dx = tx + 0.5 - x, dy = ty + 0.5 - y;
      // Undoes the rotation, then the scale: at angle 0 and scale 0.5, a pixel 10 to the right of
      // x reads 20 source pixels to the right of cx.
      const double u = (dx * c + dy * s) / scale + cx, v = (-dx * s + dy * c) / scale + cy;
      // Tested before the casts, which truncate towards zero and would turn -0.5 into column 0.
      if (u < 0 || v < 0 || u >= picture.width || v >= picture.height) continue;
      const uint8_t* src = picture.At(static_cast<int>(u), static_cast<int>(v));
      const int a = src[3];
      if (a == 0) continue;
      uint8_t* dst = target.At(tx, ty);
      for (int k = 0; k < 3; ++k)
        dst[k] = static_cast<uint8_t>((dst[k] * 256 + (src[k] - dst[k]) * a) >> 8);
      // Shifting by 8 divides by 256, so full alpha would fall just short: 200 over 0 gives 199.
      // Opaque pixels are copied exactly instead.
      if (a == 255) std::copy_n(src, 3, dst);
      dst[3] = 255;
    }
  }
}

Picture MakeContactSheet(const std::map<std::string, Picture>& pictures) {
  constexpr int kWidth = 1310;
  // First the pictures one by one, laid out in rows.
  struct Placed {
    const Picture* pic;
    int x, y;
    double zoom;
    int cx, cy;
  };
  std::vector<Placed> placed;
  int x = 10, y = 10, rowHeight = 0;
  for (const PictureInfo& info : AllPictures()) {
    const auto found = pictures.find(info.path);
    // A listed picture missing from the map is left out of the rows.
    if (found == pictures.end()) continue;
    const Picture& pic = found->second;
    // Room for both sizes plus the gaps: a picture 200 wide needs 330.
    const int need = pic.width + pic.width / 2 + 30;
    if (x + need > kWidth) {
      x = 10;
      y += rowHeight + 14;
      rowHeight = 0;
    }
    placed.push_back({&pic, x, y, 1.0, info.centreX, info.centreY});
    placed.push_back({&pic, x + pic.width + 10, y, 0.5, info.centreX, info.centreY});
    x += need;
    rowHeight = std::max(rowHeight, pic.height);
  }
  // The loop adds a row's height only when starting the next one, so the last row is added here.
  const int screensTop = y + rowHeight + 20;
  // Leaves room for two rows of screens 490 apart, which end at screensTop + 970, with a margin of
  // 20 below.
  Picture sheet{kWidth, screensTop + 2 * 480 + 30, {}};
  sheet.rgba.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 0);
  FillRect(sheet, 0, 0, sheet.width, sheet.height, 40, 40, 48);
  for (const Placed& p : placed) {
    const int w = static_cast<int>(p.pic->width * p.zoom), h = static_cast<int>(p.pic->height * p.zoom);
    FillRect(sheet, p.x, p.y, p.x + w, p.y + h, 10, 10, 30);
    // Passing the scaled centre as the position puts the picture's top left corner on (p.x, p.y)
    // at either zoom.
    DrawRotated(sheet, *p.pic, p.x + p.cx * p.zoom, p.y + p.cy * p.zoom, p.cx, p.cy, p.zoom, 0);
    Cross(sheet, p.x + static_cast<int>(p.cx * p.zoom), p.y + static_cast<int>(p.cy * p.zoom));
  }

  // Screen 1: close quarters (zoom 1), the enemy's barrage with arms out.
  Scene close{&pictures};
  {
    const Vec player{-190, 60}, enemy{200, -50};
    close.Frame(player, enemy);
    const Vec heading = Normalized(enemy - player);
    const Vec aim = Normalized(Vec{0.9, -0.55});
    close.Player(player, heading, aim, {{player + aim * 420, aim}, {player + aim * 640, aim}});
    const Vec facing = Normalized(player - enemy);
    close.Enemy(enemy, facing, {-5, 6}, {0, 1});
    // Shells alternate between both sides of `facing`: each starts 120 away at 60 degrees and is
    // moved on by 100 * i in a direction 6 degrees off, so the row spreads outwards.
    for (int i = 0; i < 4; ++i) {
      const double a = (i % 2 ? 1 : -1) * 3.14159265;
      close.Shell(enemy + Rotated(facing * 120, a / 3.0) + Rotated(facing, a / 30.0) * (100.0 * i),
                  close.zoom);
    }
    const Vec lm = Rotated(facing, 0.35), sm1 = Rotated(facing, -0.5), sm2 = Rotated(facing, 0.9);
    close.Draw(enemy + Vec{-140, 170}, 119, 74, close.zoom, Angle(lm), "pics/Enemy/LM.png");
    close.Draw(enemy + Vec{-120, -200}, 72, 49, close.zoom, Angle(sm1), "pics/Enemy/SM.png");
    close.Draw(enemy + Vec{-300, -150}, 72, 49, close.zoom, Angle(sm2), "pics/Enemy/SM.png");
  }
  // Screen 2: far apart (zoom 0.5), a missile pair and a charging shell.
  Scene far{&pictures};
  {
    const Vec player{-430, 120}, enemy{440, -110};
    far.Frame(player, enemy);
    const Vec heading = Normalized(enemy - player);
    const Vec aim = Normalized(Vec{1, 0.2});
    far.Player(player, heading, aim,
               {{player + aim * 500, aim}, {player + aim * 700, aim}, {player + aim * 900, aim}});
    const Vec facing = Normalized(player - enemy);
    far.Enemy(enemy, facing, {8, -3}, Normalized({-1, -0.4}));
    far.Shell(enemy + facing * 60 + Vec{1, 0}, far.zoom * 1.48);
    far.Draw(enemy + Rotated(facing * 260, -0.5), 119, 74, far.zoom, Angle(Rotated(facing, -0.2)),
             "pics/Enemy/LM.png");
    far.Draw(enemy + Rotated(facing * 260, 0.5), 119, 74, far.zoom, Angle(Rotated(facing, 0.2)),
             "pics/Enemy/LM.png");
    // Six missiles on alternating sides; their angle from `facing` shrinks from 0.8 to 0.3 while
    // their distance grows from 120 to 420.
    for (int i = 0; i < 6; ++i) {
      const double side = i % 2 ? 1 : -1;
      const Vec dir = Rotated(facing, side * (0.8 - 0.1 * i));
      far.Draw(enemy + Rotated(facing * 60, side * 1.25663706) + dir * (120.0 + 60 * i), 72, 49,
               far.zoom, Angle(dir), "pics/Enemy/SM.png");
    }
  }
  // Screen 3: the arms in each attack's pose (zoom 1): large cannon, barrage,
  // missile pair, small missiles.
  Scene arms{&pictures};
  {
    // Two equal points put the camera at the origin with zoom 1.
    arms.Frame({0, 0}, {0, 0});
    const Vec poses[] = {{1, 0}, {0, 1}, Normalized({-1, -0.4}), {-1, 0}};
    for (int i = 0; i < 4; ++i) arms.Enemy({-255.0 + 170 * i, -110}, {-1, 0}, {0, 0}, poses[i]);
    for (int i = 0; i < 4; ++i)
      arms.Enemy({-240.0 + 160 * i, 130}, Normalized({0.6, -0.8}), {0, 0}, poses[i]);
  }
  // Screen 4: the player turned four ways with the cannon on the mouse (zoom 0.5).
  Scene turns{&pictures};
  {
    // Set directly, as there is no enemy to frame. With the camera at the origin, x from -420 to
    // 420 lands on screen columns 110 to 530.
    turns.zoom = 0.5;
    const Vec headings[] = {{1, 0}, {0, 1}, Normalized({-1, -1}), Normalized({0.3, -1})};
    const Vec aims[] = {Normalized({1, -0.6}), Normalized({-1, 0.3}), {0, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      const Vec at{-420.0 + 280 * (i % 4), (i % 2) ? 160.0 : -160.0};
      turns.Player(at, headings[i], aims[i], {{at + aims[i] * 400, aims[i]}});
    }
  }
  // Blit copies finished pixels, so the screens go onto the sheet only after all drawing in them
  // is done.
  Blit(sheet, close.screen, 10, screensTop);
  Blit(sheet, far.screen, 660, screensTop);
  Blit(sheet, arms.screen, 10, screensTop + 490);
  Blit(sheet, turns.screen, 660, screensTop + 490);
  return sheet;
}

}  // namespace tesra::picgen
