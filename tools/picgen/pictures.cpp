// Drawing of the fifteen game pictures. Each machine part is laid out in a
// local frame (u forward, v to the part's right, origin at its rotation
// centre) so that the game's attachment points and angles read directly.
// The light falls from the upper left of the picture (-x, -y).
#include "tools/picgen/pictures.h"

#include <cmath>
#include <cstdint>

namespace tesra::picgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamples = 4;

// A local drawing frame: origin, turn and an optional mirror across u.
struct Frame {
  Point origin;
  double angle = 0;
  bool mirrorV = false;

  Point ToPicture(Point p) const {
    const double v = mirrorV ? -p.y : p.y;
    const double c = std::cos(angle), s = std::sin(angle);
    return {origin.x + p.x * c - v * s, origin.y + p.x * s + v * c};
  }
  Point ToLocal(double x, double y) const {
    const double dx = x - origin.x, dy = y - origin.y;
    const double c = std::cos(angle), s = std::sin(angle);
    const double u = dx * c + dy * s;
    const double v = -dx * s + dy * c;
    return {u, mirrorV ? -v : v};
  }
  Contour Map(const Contour& local) const {
    Contour out;
    out.reserve(local.size());
    for (const Point& p : local) out.push_back(ToPicture(p));
    return out;
  }
  std::vector<Point> MapLine(const std::vector<Point>& local) const { return Map(local); }
  // A paint given in local coordinates.
  Paint Map(Paint local) const {
    const Frame self = *this;
    return [self, local](double x, double y) {
      const Point p = self.ToLocal(x, y);
      return local(p.x, p.y);
    };
  }
};

// Deterministic random numbers (SplitMix64) so every run draws the same.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  double Next() {  // 0 to 1
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t state_;
};

// Metal lit from the upper left: light at the top-left of the box, shade at
// the bottom-right.
Paint Metal(const Frame& f, double u0, double v0, double u1, double v1, const Color& light,
            const Color& dark) {
  const Point a = f.ToPicture({u0, v0}), b = f.ToPicture({u1, v1});
  // Light direction fixed in the picture, whatever the frame's turn.
  const Point from{std::min(a.x, b.x), std::min(a.y, b.y)};
  const Point to{std::max(a.x, b.x), std::max(a.y, b.y)};
  return LinearGradient(from, to, {{0.0, light}, {1.0, dark}});
}

// Fill plus a dark rim; the rim keeps overlapping parts apart.
void Plate(Canvas& c, const Contour& shape, const Paint& paint, const Color& rim, double rimWidth = 1.6) {
  c.Fill(shape, paint);
  if (rimWidth > 0) c.Stroke(shape, rimWidth, Solid(rim), Blend::Over, true);
}

// A line painted only inside `clip` (panel lines, stripes, highlights).
void ClippedStroke(Canvas& c, const Contour& clip, const std::vector<Point>& line, double width,
                   const Paint& paint) {
  Mask clipMask = c.NewMask();
  clipMask.Add(clip);
  Mask lineMask = c.NewMask();
  for (size_t i = 0; i + 1 < line.size(); ++i)
    lineMask.Add(Capsule(line[i], line[i + 1], width / 2));
  lineMask.Intersect(clipMask);
  c.Fill(lineMask, paint);
}

void ClippedFill(Canvas& c, const Contour& clip, const Contour& shape, const Paint& paint) {
  Mask clipMask = c.NewMask();
  clipMask.Add(clip);
  Mask mask = c.NewMask();
  mask.Add(shape);
  mask.Intersect(clipMask);
  c.Fill(mask, paint);
}

// A soft glow: the shapes blurred and laid behind (or over) the canvas.
void Glow(Canvas& c, const std::vector<Contour>& shapes, const Color& color, double radius,
          Blend blend = Blend::Under) {
  Canvas layer(c.Width(), c.Height(), kSamples);
  layer.Fill(shapes, Solid(color));
  layer.Blur(radius);
  c.Composite(layer, blend);
}

const Color kRimDark = Rgb(22, 24, 34);

// ---------------------------------------------------------------- player

// The player's hull colours: pale ceramic with red accents.
const Color kHullLight = Rgb(236, 238, 244);
const Color kHullMid = Rgb(188, 192, 204);
const Color kHullDark = Rgb(118, 122, 140);
const Color kRed = Rgb(222, 34, 42);
const Color kRedLight = Rgb(255, 92, 80);
const Color kRedDark = Rgb(140, 14, 24);
const Color kPanelLine = Rgb(84, 88, 106, 0.85);

Contour PlayerFuselage() {
  return Symmetric({{258, 140},
                    {246, 133},
                    {226, 125},
                    {198, 118},
                    {160, 114},
                    {120, 113},
                    {80, 115},
                    {44, 119},
                    {24, 124},
                    {14, 130},
                    {14, 140}},
                   140);
}

Contour PlayerWingPort() {
  return Rounded({{184, 127}, {122, 46}, {110, 26}, {88, 22}, {80, 40}, {66, 90}, {46, 126}}, 4);
}

Contour PlayerTailPort() {
  return Rounded({{58, 122}, {38, 92}, {22, 90}, {20, 100}, {30, 124}}, 3);
}

Contour PlayerCanardPort() { return Rounded({{226, 126}, {206, 104}, {194, 104}, {198, 122}}, 2); }

Picture DrawPlayerBody() {
  Canvas c(266, 280, kSamples);
  const Paint hull = LinearGradient({60, 20}, {210, 260},
                                    {{0.0, kHullLight}, {0.55, kHullMid}, {1.0, kHullDark}});
  // Wings and tail first: the fuselage lies over them.
  for (bool starboard : {false, true}) {
    auto side = [&](const Contour& port) { return starboard ? MirrorY(port, 140) : port; };
    const Contour wing = side(PlayerWingPort());
    Plate(c, side(PlayerTailPort()), hull, kRimDark);
    Plate(c, wing, hull, kRimDark);
    // Red outer wing panels and a leading-edge stripe.
    ClippedFill(c, wing, side({{140, 20}, {70, 20}, {70, 52}, {124, 52}}),
                LinearGradient({80, 20}, {130, 60}, {{0, kRedLight}, {1, kRed}}));
    ClippedStroke(c, wing, side({{186, 124}, {120, 40}}), 5, Solid(kRed));
    ClippedStroke(c, wing, side({{126, 54}, {76, 54}}), 2.4, Solid(kRedDark));
    // Panel lines.
    ClippedStroke(c, wing, side({{160, 112}, {104, 72}}), 1.4, Solid(kPanelLine));
    ClippedStroke(c, wing, side({{100, 118}, {92, 60}}), 1.4, Solid(kPanelLine));
    ClippedStroke(c, wing, side({{146, 120}, {70, 110}}), 1.4, Solid(kPanelLine));
    Plate(c, side(PlayerCanardPort()), hull, kRimDark, 1.4);
    ClippedStroke(c, side(PlayerCanardPort()), side({{224, 124}, {204, 104}}), 3, Solid(kRed));
  }
  // The weapon hardpoints: the cannon turns under the right one.
  for (bool starboard : {false, true}) {
    const Point at{160, starboard ? 183.0 : 97.0};
    const double r = starboard ? 21 : 15;
    const Contour pod = Ellipse(at, r + 6, r, 64);
    Plate(c, pod, Metal(Frame{}, at.x - r, at.y - r, at.x + r, at.y + r, kHullMid, kHullDark), kRimDark);
    const Contour ring = Circle(at, r - 5, 64);
    Plate(c, ring,
          RadialGradient({at.x - 3, at.y - 3}, r, {{0, Rgb(96, 98, 112)}, {1, Rgb(40, 42, 54)}}),
          kRed, 2.6);
  }
  // Fuselage.
  const Contour body = PlayerFuselage();
  Plate(c, body,
        LinearGradient({0, 112}, {0, 168},
                       {{0.0, kHullLight}, {0.45, Rgb(222, 224, 232)}, {1.0, kHullDark}}),
        kRimDark, 1.8);
  // Red nose and spine stripes.
  ClippedFill(c, body, {{266, 100}, {236, 100}, {236, 180}, {266, 180}},
              LinearGradient({0, 126}, {0, 154}, {{0, kRedLight}, {1, kRedDark}}));
  ClippedStroke(c, body, {{236, 116}, {236, 164}}, 2, Solid(kRimDark));
  ClippedStroke(c, body, {{180, 140}, {40, 140}}, 7, Solid(kRed));
  ClippedStroke(c, body, {{180, 136.5}, {40, 136.5}}, 1.2, Solid(kRedLight));
  // Panel lines and intakes.
  ClippedStroke(c, body, {{170, 114}, {170, 128}}, 1.4, Solid(kPanelLine));
  ClippedStroke(c, body, {{170, 152}, {170, 166}}, 1.4, Solid(kPanelLine));
  ClippedStroke(c, body, {{100, 113}, {100, 129}}, 1.4, Solid(kPanelLine));
  ClippedStroke(c, body, {{100, 151}, {100, 167}}, 1.4, Solid(kPanelLine));
  for (double y : {118.0, 162.0}) {
    const Contour intake = RoundRect(150, y - 3.5, 186, y + 3.5, 3);
    Plate(c, intake, Solid(Rgb(46, 48, 60)), kRimDark, 1.0);
  }
  // Rear nozzles with their hot throats.
  for (double y : {132.0, 148.0}) {
    const Contour nozzle = RoundRect(8, y - 6, 24, y + 6, 3);
    Plate(c, nozzle, LinearGradient({8, 0}, {24, 0}, {{0, Rgb(60, 60, 70)}, {1, Rgb(130, 132, 146)}}),
          kRimDark, 1.2);
    c.Fill(Ellipse({11, y}, 3, 4.5, 32),
           RadialGradient({11, y}, 4.5, {{0, Rgb(255, 236, 170)}, {1, Rgb(255, 120, 40)}}));
  }
  // Canopy: dark glass with a bright reflection.
  const Contour canopy = Ellipse({212, 140}, 24, 10.5, 64);
  Plate(c, canopy,
        RadialGradient({218, 136}, 24,
                       {{0, Rgb(120, 200, 240)}, {0.5, Rgb(40, 90, 140)}, {1, Rgb(18, 30, 60)}}, 10.5),
        Rgb(60, 64, 80), 2.0);
  ClippedStroke(c, canopy, {{200, 135}, {224, 133}}, 2.4, Solid(Rgb(230, 248, 255, 0.85)));
  // A soft sheen along the top of the hull.
  ClippedStroke(c, body, {{240, 129}, {200, 121}, {120, 118}, {50, 123}}, 2.2,
                Solid(Rgb(255, 255, 255, 0.55)));
  return c.Resolve();
}

// A booster pod above (port, -y) or below (starboard, +y) the wing.
Picture DrawPlayerBooster(bool bottom) {
  Canvas c(266, 280, kSamples);
  const double y = bottom ? 280 - 64.0 : 64.0;
  const Frame f{{0, y}, 0, bottom};  // v away from the centre line when mirrored
  // Exhaust flame and heat glow behind the nozzle.
  const Contour flame = f.Map(Symmetric({{8, 0}, {14, -5}, {24, -8}, {34, -9}, {34, 0}}, 0));
  Glow(c, {f.Map(Ellipse({28, 0}, 14, 11, 48))}, Rgb(255, 110, 40, 0.8), 3.5);
  c.Fill(flame, LinearGradient({8, 0}, {34, 0},
                               {{0, Rgb(255, 70, 30, 0.0)},
                                {0.6, Rgb(255, 150, 60, 0.85)},
                                {1, Rgb(255, 240, 190, 1)}}));
  // Pylon down to the wing.
  const Contour pylon = f.Map(Rounded({{70, 0}, {112, 0}, {104, 18}, {80, 18}}, 3));
  Plate(c, pylon, Solid(kHullDark), kRimDark, 1.2);
  // Nozzle bell.
  const Contour bell = f.Map(Rounded({{32, -12}, {44, -10}, {44, 10}, {32, 12}}, 2));
  Plate(c, bell, Metal(f, 32, -12, 44, 12, Rgb(150, 152, 166), Rgb(62, 62, 74)), kRimDark, 1.2);
  // The pod.
  const Contour pod = f.Map(
      Rounded({{42, -13}, {112, -13}, {132, -8}, {140, 0}, {132, 8}, {112, 13}, {42, 13}}, 5));
  Plate(c, pod,
        LinearGradient({0, y - 14}, {0, y + 14}, {{0, kHullLight}, {0.5, kHullMid}, {1, kHullDark}}),
        kRimDark, 1.8);
  // Red bands and the intake ring.
  ClippedFill(c, pod, f.Map(Rect(56, -20, 66, 20)), Solid(kRed));
  ClippedFill(c, pod, f.Map(Rect(120, -20, 142, 20)),
              LinearGradient(f.ToPicture({120, 0}), f.ToPicture({142, 0}), {{0, kRed}, {1, kRedLight}}));
  ClippedStroke(c, pod, f.MapLine({{120, -16}, {120, 16}}), 1.6, Solid(kRimDark));
  ClippedStroke(c, pod, f.MapLine({{88, -16}, {88, 16}}), 1.3, Solid(kPanelLine));
  ClippedStroke(c, pod, f.MapLine({{48, -7}, {112, -7}}), 2.2, Solid(Rgb(255, 255, 255, 0.6)));
  return c.Resolve();
}

// The cannon: a heavy barrel on a turret that turns under the right
// hardpoint. The barrel runs kCannonBarrelAngle clockwise of +x, so after
// the game's turn it points straight along the aim.
Picture DrawPlayerCannon() {
  Canvas c(308, 368, kSamples);
  const Frame f{{154, 184}, kCannonBarrelAngle, false};
  const Color gunLight = Rgb(178, 182, 196), gunDark = Rgb(66, 68, 82);
  // Breech and counterweight.
  const Contour breech = f.Map(Rounded({{-44, -14}, {24, -16}, {24, 16}, {-44, 14}}, 6));
  Plate(c, breech, Metal(f, -44, -16, 24, 16, gunLight, gunDark), kRimDark, 1.8);
  ClippedFill(c, breech, f.Map(Rect(-36, -20, -26, 20)), Solid(kRed));
  // Barrel.
  const Contour barrel = f.Map(Rect(10, -7, 128, 7));
  Plate(c, barrel,
        f.Map(LinearGradient({0, -7}, {0, 7},
                             {{0, Rgb(214, 218, 228)}, {0.5, Rgb(150, 154, 168)}, {1, gunDark}})),
        kRimDark, 1.6);
  // Shroud with cooling slots.
  const Contour shroud = f.Map(Rounded({{20, -11}, {78, -10}, {78, 10}, {20, 11}}, 3));
  Plate(c, shroud, f.Map(LinearGradient({0, -11}, {0, 11}, {{0, gunLight}, {1, gunDark}})), kRimDark, 1.6);
  for (double u = 30; u <= 70; u += 8)
    ClippedStroke(c, shroud, f.MapLine({{u, -8}, {u, 8}}), 2.0, Solid(Rgb(36, 38, 48)));
  // Heat coil glowing along the barrel.
  ClippedStroke(c, barrel, f.MapLine({{82, 0}, {118, 0}}), 3.0, Solid(Rgb(255, 140, 60)));
  // Muzzle with a red ring and a hot bore.
  const Contour muzzle = f.Map(Rounded({{118, -11}, {146, -10}, {146, 10}, {118, 11}}, 3));
  Plate(c, muzzle,
        f.Map(LinearGradient({0, -11}, {0, 11}, {{0, kRedLight}, {0.5, kRed}, {1, kRedDark}})),
        kRimDark, 1.6);
  ClippedStroke(c, muzzle, f.MapLine({{128, -12}, {128, 12}}), 1.6, Solid(kRimDark));
  c.Fill(f.Map(Ellipse({145, 0}, 2.5, 5.5, 32)),
         f.Map(RadialGradient({145, 0}, 5.5, {{0, Rgb(255, 240, 180)}, {1, Rgb(255, 110, 40)}})));
  // Turret disc at the pivot (mostly under the body's hardpoint ring).
  Plate(c, f.Map(Circle({0, 0}, 17, 64)), Metal(f, -17, -17, 17, 17, gunLight, gunDark), kRimDark, 1.8);
  Plate(c, f.Map(Circle({0, 0}, 7, 32)), Solid(kRed), kRimDark, 1.2);
  return c.Resolve();
}

// One flame shape. The game turns the picture so that +y is the direction
// of flight: the ball leads at the bottom and the flame trails upward.
Picture DrawFireBall(int variant) {
  Canvas c(52, 130, kSamples);
  Random random(0xF1AE0000ull + static_cast<uint64_t>(variant));
  const double ballY = 86, ballR = 14;
  // Flame outline: two edges from the ball to a flickering tip, each with
  // tongues of its own.
  auto flame = [&](double scale, double tipY, double phase) {
    std::vector<Point> left, right;
    const int steps = 28;
    const double ph1 = random.Range(0, 2 * kPi), ph2 = random.Range(0, 2 * kPi);
    const double wob1 = random.Range(2.2, 3.6), wob2 = random.Range(2.2, 3.6);
    for (int i = 0; i <= steps; ++i) {
      const double s = static_cast<double>(i) / steps;  // 0 at the ball, 1 at the tip
      const double y = ballY - (ballY - tipY) * s;
      const double w = ballR * scale * std::pow(1 - s, 0.7);
      const double sway = 3.2 * s * std::sin(phase + 2.4 * s * kPi);
      const double tongueL = 2.6 * s * (1 - s) * 4 * std::sin(ph1 + wob1 * s * kPi);
      const double tongueR = 2.6 * s * (1 - s) * 4 * std::sin(ph2 + wob2 * s * kPi);
      left.push_back({26 + sway - w - std::max(0.0, tongueL), y});
      right.push_back({26 + sway + w + std::max(0.0, tongueR), y});
    }
    Contour outline(right.begin(), right.end());
    outline.insert(outline.end(), left.rbegin(), left.rend());
    // Close round the front of the ball.
    for (int i = 1; i < 24; ++i) {
      const double t = kPi * i / 24;
      outline.insert(outline.begin(),
                     Point{26 + ballR * scale * std::cos(t), ballY + ballR * scale * std::sin(t)});
    }
    return outline;
  };
  const double phase = random.Range(0, 2 * kPi);
  const double tip = 13 + variant * 5 + random.Range(-2, 2);
  const Contour outer = flame(1.0, tip, phase);
  const Contour middle = flame(0.72, tip + 18, phase + 0.3);
  const Contour inner = flame(0.42, tip + 40, phase + 0.6);
  Glow(c, {outer}, Rgb(255, 90, 20, 0.75), 3.0);
  c.Fill(outer, LinearGradient({0, tip}, {0, ballY},
                               {{0, Rgb(220, 40, 20, 0.0)},
                                {0.35, Rgb(240, 70, 24, 0.85)},
                                {1, Rgb(255, 110, 30, 1)}}));
  c.Fill(middle, LinearGradient({0, tip + 18}, {0, ballY},
                                {{0, Rgb(255, 140, 40, 0.0)},
                                 {0.4, Rgb(255, 160, 40, 0.95)},
                                 {1, Rgb(255, 196, 70, 1)}}));
  c.Fill(inner, LinearGradient({0, tip + 40}, {0, ballY},
                               {{0, Rgb(255, 240, 160, 0.0)},
                                {0.5, Rgb(255, 236, 150, 1)},
                                {1, Rgb(255, 250, 220, 1)}}));
  // The white-hot head.
  c.Fill(Circle({26, ballY + 2}, ballR * 0.55, 48),
         RadialGradient({26, ballY + 3}, ballR * 0.55,
                        {{0, Rgb(255, 255, 250)}, {1, Rgb(255, 236, 160, 0.9)}}));
  // Sparks that differ from flame to flame.
  for (int i = 0; i < 4; ++i) {
    const Point p{26 + random.Range(-14, 14), random.Range(tip + 8, ballY - 14)};
    c.Fill(Circle(p, random.Range(1.0, 1.8), 12), Solid(Rgb(255, 220, 120, 0.9)));
  }
  return c.Resolve();
}

// ----------------------------------------------------------------- enemy

const Color kSteelLight = Rgb(150, 160, 184);
const Color kSteelMid = Rgb(96, 106, 132);
const Color kSteelDark = Rgb(50, 56, 76);
const Color kBlue = Rgb(40, 112, 255);
const Color kBlueLight = Rgb(120, 190, 255);
const Color kBlueDark = Rgb(20, 50, 150);

Contour EnemyOutline() {
  return Symmetric({{85, 105},
                    {83, 90},
                    {78, 76},
                    {82, 62},
                    {84, 46},
                    {82, 24},
                    {76, 14},
                    {64, 9},
                    {48, 11},
                    {38, 18},
                    {34, 33},
                    {36, 50},
                    {30, 60},
                    {17, 66},
                    {9, 76},
                    {6, 92},
                    {6, 105}},
                   105);
}

Contour EnemyShoulderPort() {
  return Rounded(
      {{82, 22}, {75, 12}, {62, 8}, {46, 11}, {37, 19}, {34, 34}, {38, 52}, {58, 58}, {81, 54}, {85, 40}}, 3);
}

Picture DrawEnemyBody() {
  Canvas c(90, 210, kSamples);
  // Thruster glow at the back.
  Glow(c, {Rect(6, 86, 10, 124)}, Rgb(60, 140, 255, 0.9), 1.3);
  const Contour hull = EnemyOutline();
  Plate(c, hull, LinearGradient({0, 0}, {90, 210}, {{0, kSteelLight}, {0.5, kSteelMid}, {1, kSteelDark}}),
        Rgb(14, 16, 28), 2.0);
  // Back thrusters.
  for (double y : {94.0, 116.0}) {
    const Contour nozzle = RoundRect(4, y - 7, 16, y + 7, 3);
    Plate(c, nozzle, LinearGradient({4, 0}, {16, 0}, {{0, Rgb(40, 46, 64)}, {1, Rgb(110, 118, 140)}}),
          kRimDark, 1.2);
    c.Fill(Ellipse({6.5, y}, 2.5, 5, 24),
           RadialGradient({6, y}, 5, {{0, Rgb(220, 240, 255)}, {1, Rgb(60, 140, 255)}}));
  }
  // Chest armour over the centre.
  const Contour chest = Symmetric({{80, 105}, {78, 88}, {68, 72}, {44, 68}, {26, 74}, {20, 88}, {20, 105}},
                                  105);
  Plate(c, chest, LinearGradient({20, 68}, {80, 142}, {{0, Rgb(170, 180, 204)}, {1, Rgb(76, 84, 108)}}),
        kRimDark, 1.6);
  ClippedStroke(c, chest, {{60, 70}, {60, 140}}, 1.3, Solid(Rgb(40, 44, 60, 0.8)));
  ClippedStroke(c, chest, {{24, 86}, {74, 86}}, 1.3, Solid(Rgb(40, 44, 60, 0.8)));
  ClippedStroke(c, chest, {{24, 124}, {74, 124}}, 1.3, Solid(Rgb(40, 44, 60, 0.8)));
  // Shoulders; the arms' joints sit on them.
  for (bool right : {false, true}) {
    auto side = [&](const Contour& port) { return right ? MirrorY(port, 105) : port; };
    const Contour shoulder = side(EnemyShoulderPort());
    Plate(c, shoulder,
          LinearGradient({34, right ? 150.0 : 6.0}, {88, right ? 204.0 : 60.0},
                         {{0, Rgb(166, 176, 200)}, {1, Rgb(64, 72, 96)}}),
          kRimDark, 1.6);
    // Blue armour stripe across the shoulder.
    ClippedFill(c, shoulder, side({{30, 46}, {90, 46}, {90, 53}, {30, 53}}), Solid(kBlue));
    ClippedStroke(c, shoulder, side({{40, 16}, {80, 14}}), 1.8, Solid(Rgb(230, 236, 255, 0.55)));
    // The joint socket.
    const Point joint{63, right ? 178.0 : 32.0};
    Plate(c, Circle(joint, 11, 48),
          RadialGradient(joint, 11, {{0, Rgb(70, 78, 100)}, {1, Rgb(24, 28, 42)}}), kRimDark, 1.2);
  }
  // Glowing reactor core.
  Glow(c, {Circle({42, 105}, 11, 48)}, Rgb(80, 170, 255, 0.9), 3.0, Blend::Over);
  Plate(c, Circle({42, 105}, 12, 48), Solid(Rgb(30, 36, 56)), kRimDark, 1.2);
  c.Fill(Circle({42, 105}, 8.5, 48),
         RadialGradient({41, 103}, 8.5, {{0, Rgb(240, 250, 255)}, {0.45, kBlueLight}, {1, kBlue}}));
  // Head with its visor facing forward.
  const Contour head = Rounded({{86, 105}, {83, 92}, {70, 88}, {64, 96}, {64, 114}, {70, 122}, {83, 118}}, 3);
  Plate(c, head, LinearGradient({64, 88}, {88, 122}, {{0, Rgb(176, 186, 210)}, {1, Rgb(70, 78, 102)}}),
        kRimDark, 1.6);
  const Contour visor = Rounded({{83.5, 97}, {83.5, 113}, {78, 115}, {78, 95}}, 1.5);
  Glow(c, {visor}, Rgb(90, 200, 255, 0.9), 2.0, Blend::Over);
  c.Fill(visor, LinearGradient({0, 95}, {0, 115},
                               {{0, Rgb(210, 245, 255)}, {0.5, Rgb(90, 200, 255)}, {1, kBlue}}));
  // Blue accents along the flanks.
  for (double y : {66.0, 144.0})
    ClippedStroke(c, hull, {{12, y + (y < 105 ? 10 : -10)}, {28, y}}, 3, Solid(kBlue));
  return c.Resolve();
}

// One arm in its own frame: u forward, v outward (away from the body).
void DrawArm(Canvas& c, const Frame& f) {
  // Forearm.
  const Contour forearm = f.Map(Rounded({{-30, -12}, {60, -9}, {66, 4}, {60, 17}, {-30, 14}}, 6));
  Plate(c, forearm, Metal(f, -30, -12, 66, 17, kSteelLight, kSteelDark), kRimDark, 1.8);
  // Weapon pod on the outer side.
  const Contour pod = f.Map(Rounded({{16, 4}, {64, 6}, {68, 16}, {64, 26}, {16, 27}}, 4));
  Plate(c, pod, Metal(f, 16, 4, 68, 27, Rgb(130, 140, 166), Rgb(40, 46, 66)), kRimDark, 1.6);
  for (double u = 26; u <= 50; u += 8)
    ClippedStroke(c, pod, f.MapLine({{u, 10}, {u, 22}}), 2.2, Solid(kBlueLight));
  // Twin barrels.
  for (double v : {9.0, 20.0}) {
    const Contour barrel = f.Map(Rect(62, v - 2.6, 80, v + 2.6));
    Plate(c, barrel, Solid(Rgb(120, 128, 150)), kRimDark, 1.2);
  }
  // Blue energy line and armour edge on the forearm.
  ClippedStroke(c, forearm, f.MapLine({{-4, -2}, {48, -2}}), 3.2, Solid(kBlue));
  ClippedStroke(c, forearm, f.MapLine({{-24, -8}, {56, -6}}), 1.6, Solid(Rgb(230, 236, 255, 0.5)));
  // Claw tip.
  const Contour claw = f.Map(Rounded({{58, -10}, {76, -6}, {70, 2}, {58, 0}}, 2));
  Plate(c, claw, Solid(kBlueDark), kRimDark, 1.2);
  // Shoulder cap over the joint.
  Plate(c, f.Map(Circle({0, 0}, 15, 64)),
        Metal(f, -15, -15, 15, 15, Rgb(176, 186, 210), kSteelDark), kRimDark, 1.8);
  Plate(c, f.Map(Circle({0, 0}, 6.5, 32)),
        RadialGradient(f.ToPicture({-1, -1}), 6.5, {{0, Rgb(200, 235, 255)}, {1, kBlue}}), kRimDark, 1.2);
}

// The right arm hangs at +y of the body, the left one at -y: the left arm
// is the right one mirrored, each around its own joint.
Picture DrawEnemyArm(bool right) {
  const int w = 164, h = right ? 354 : 64;
  Canvas c(w, h, kSamples);
  DrawArm(c, Frame{{82, right ? 177.0 : 32.0}, 0, !right});
  return c.Resolve();
}

// The after-image: the body's outline, a little larger and blurred.
Picture DrawEnemyShadow() {
  Canvas c(90, 210, kSamples);
  Contour hull = EnemyOutline();
  for (Point& p : hull) p = {45 + (p.x - 45) * 0.92, 105 + (p.y - 105) * 0.92};
  c.Fill(hull, Solid(Rgb(60, 100, 220, 0.36)));
  c.Fill(Circle({42, 105}, 9, 32), Solid(Rgb(120, 180, 255, 0.45)));
  c.Blur(1.2);
  return c.Resolve();
}

// The steady core of a cannon shell.
Picture DrawShellCore() {
  Canvas c(100, 100, kSamples);
  Glow(c, {Circle({50, 50}, 34, 96)}, Rgb(80, 120, 255, 0.7), 5.0);
  c.Fill(Circle({50, 50}, 36, 96), RadialGradient({50, 50}, 36,
                                                  {{0, Rgb(255, 255, 255)},
                                                   {0.28, Rgb(210, 246, 255)},
                                                   {0.62, Rgb(90, 180, 255)},
                                                   {0.86, Rgb(70, 90, 245)},
                                                   {1, Rgb(100, 60, 220, 0.85)}}));
  // A brighter crescent on the lit side.
  ClippedStroke(c, Circle({50, 50}, 36, 96), {{30, 34}, {38, 24}, {50, 20}}, 4,
                Solid(Rgb(240, 250, 255, 0.6)));
  return c.Resolve();
}

// The glow the game lays over the core at a shaking centre.
Picture DrawShellGlow() {
  Canvas c(100, 100, kSamples);
  c.Fill(Circle({50, 50}, 48, 96), RadialGradient({50, 50}, 48,
                                                  {{0, Rgb(200, 235, 255, 0.55)},
                                                   {0.35, Rgb(140, 200, 255, 0.38)},
                                                   {0.7, Rgb(100, 150, 255, 0.14)},
                                                   {1, Rgb(90, 120, 255, 0.0)}}));
  // Short rays.
  for (int i = 0; i < 4; ++i) {
    const double a = kPi / 4 * i + kPi / 8;
    const Point tip{50 + 46 * std::cos(a), 50 + 46 * std::sin(a)};
    const Point side1{50 + 5 * std::cos(a + kPi / 2), 50 + 5 * std::sin(a + kPi / 2)};
    const Point back{50 - 46 * std::cos(a), 50 - 46 * std::sin(a)};
    const Point side2{50 - 5 * std::cos(a + kPi / 2), 50 - 5 * std::sin(a + kPi / 2)};
    c.Fill(Contour{tip, side1, back, side2},
           RadialGradient({50, 50}, 46, {{0, Rgb(230, 245, 255, 0.5)}, {1, Rgb(140, 190, 255, 0.0)}}));
  }
  return c.Resolve();
}

// The large missile: a heavy white and blue torpedo with big tail fins and
// a blue plasma exhaust, nose toward +x.
Picture DrawLargeMissile() {
  Canvas c(238, 148, kSamples);
  const Frame f{{119, 74}, 0, false};
  // Exhaust.
  Glow(c, {f.Map(Ellipse({-92, 0}, 14, 9, 48))}, Rgb(80, 150, 255, 0.9), 3.0);
  c.Fill(f.Map(Symmetric({{-110, 0}, {-104, -6}, {-90, -10}, {-80, -10}, {-80, 0}}, 0)),
         f.Map(LinearGradient(
             {-110, 0}, {-80, 0},
             {{0, Rgb(80, 150, 255, 0.0)}, {0.5, Rgb(120, 190, 255, 0.9)}, {1, Rgb(235, 248, 255)}})));
  const Paint white = f.Map(LinearGradient(
      {0, -14}, {0, 14}, {{0, Rgb(244, 246, 252)}, {0.5, Rgb(196, 202, 216)}, {1, Rgb(104, 110, 132)}}));
  // Tail fins, mid strakes and canards.
  for (double side : {-1.0, 1.0}) {
    auto m = [&](std::vector<Point> pts) {
      for (Point& p : pts) p.y *= side;
      return f.Map(Contour(pts));
    };
    const Contour fin = m(Rounded({{-80, 0}, {-96, 46}, {-70, 46}, {-40, 0}}, 3));
    Plate(c, fin, Metal(f, -96, -46, -40, 46, Rgb(90, 150, 255), kBlueDark), kRimDark, 1.6);
    ClippedStroke(c, fin, f.MapLine({{-92, 42 * side}, {-72, 42 * side}}), 3, Solid(Rgb(230, 240, 255)));
    const Contour strake = m(Rounded({{-12, 0}, {-20, 22}, {20, 22}, {26, 0}}, 2));
    Plate(c, strake, Metal(f, -20, -22, 26, 22, Rgb(180, 186, 204), Rgb(80, 86, 108)), kRimDark, 1.4);
    const Contour canard = m(Rounded({{62, 0}, {58, 24}, {70, 24}, {78, 0}}, 2));
    Plate(c, canard, Metal(f, 58, -24, 78, 24, Rgb(90, 150, 255), kBlueDark), kRimDark, 1.4);
  }
  // Body and nose.
  const Contour body = f.Map(Rounded(
      {{-84, -13}, {84, -13}, {98, -11}, {110, -6}, {116, 0}, {110, 6}, {98, 11}, {84, 13}, {-84, 13}}, 3));
  Plate(c, body, white, kRimDark, 1.8);
  ClippedFill(c, body, f.Map(Rect(84, -20, 120, 20)),
              f.Map(LinearGradient({0, -13}, {0, 13},
                                   {{0, Rgb(110, 170, 255)}, {0.5, kBlue}, {1, kBlueDark}})));
  ClippedFill(c, body, f.Map(Rect(40, -20, 50, 20)), Solid(kBlue));
  ClippedFill(c, body, f.Map(Rect(-60, -20, -52, 20)), Solid(kBlue));
  ClippedStroke(c, body, f.MapLine({{-78, -7}, {90, -7}}), 2.6, Solid(Rgb(255, 255, 255, 0.7)));
  ClippedStroke(c, body, f.MapLine({{0, -14}, {0, 14}}), 1.2, Solid(kPanelLine));
  // Seeker eye.
  c.Fill(f.Map(Circle({111, 0}, 3.2, 24)), Solid(Rgb(210, 240, 255)));
  return c.Resolve();
}

// The small missile: a slim dark dart with an orange warhead and an orange
// flame, nose toward +x.
Picture DrawSmallMissile() {
  Canvas c(144, 98, kSamples);
  const Frame f{{72, 49}, 0, false};
  Glow(c, {f.Map(Ellipse({-54, 0}, 10, 5, 32))}, Rgb(255, 130, 40, 0.85), 2.0);
  c.Fill(f.Map(Symmetric({{-66, 0}, {-60, -4}, {-50, -6}, {-44, -6}, {-44, 0}}, 0)),
         f.Map(LinearGradient(
             {-66, 0}, {-44, 0},
             {{0, Rgb(255, 90, 20, 0.0)}, {0.5, Rgb(255, 170, 60, 0.9)}, {1, Rgb(255, 245, 200)}})));
  for (double side : {-1.0, 1.0}) {
    std::vector<Point> pts = Rounded({{-44, 0}, {-56, 22}, {-42, 22}, {-24, 0}}, 2);
    for (Point& p : pts) p.y *= side;
    const Contour fin = f.Map(Contour(pts));
    Plate(c, fin, Metal(f, -56, -22, -24, 22, Rgb(255, 160, 70), Rgb(170, 60, 20)), kRimDark, 1.4);
  }
  const Contour body = f.Map(Rounded({{-46, -7}, {34, -7}, {48, -5}, {60, 0}, {48, 5}, {34, 7}, {-46, 7}}, 2));
  Plate(c, body,
        f.Map(LinearGradient({0, -7}, {0, 7},
                             {{0, Rgb(150, 156, 172)}, {0.5, Rgb(92, 98, 116)}, {1, Rgb(44, 48, 62)}})),
        kRimDark, 1.6);
  ClippedFill(c, body, f.Map(Rect(30, -10, 62, 10)),
              f.Map(LinearGradient({0, -7}, {0, 7},
                                   {{0, Rgb(255, 200, 90)}, {0.5, Rgb(255, 130, 30)}, {1, Rgb(190, 60, 16)}})));
  ClippedFill(c, body, f.Map(Rect(-14, -10, -8, 10)), Solid(Rgb(255, 140, 40)));
  ClippedStroke(c, body, f.MapLine({{-42, -3.5}, {50, -3}}), 1.8, Solid(Rgb(255, 255, 255, 0.55)));
  return c.Resolve();
}

}  // namespace

const std::vector<PictureInfo>& AllPictures() {
  static const std::vector<PictureInfo> pictures = {
      {"pics/Player/Body.png", 266, 280, 133, 140},
      {"pics/Player/Cannon.png", 308, 368, 154, 184},
      {"pics/Player/Booster_top.png", 266, 280, 133, 140},
      {"pics/Player/Booster_bottom.png", 266, 280, 133, 140},
      {"pics/Player/FireBall_1.png", 52, 130, 26, 65},
      {"pics/Player/FireBall_2.png", 52, 130, 26, 65},
      {"pics/Player/FireBall_3.png", 52, 130, 26, 65},
      {"pics/Enemy/Body.png", 90, 210, 45, 105},
      {"pics/Enemy/Arm_R.png", 164, 354, 82, 177},
      {"pics/Enemy/Arm_L.png", 164, 64, 82, 32},
      {"pics/Enemy/Shadow.png", 90, 210, 45, 105},
      {"pics/Enemy/LC_1.png", 100, 100, 50, 50},
      {"pics/Enemy/LC_2.png", 100, 100, 50, 50},
      {"pics/Enemy/LM.png", 238, 148, 119, 74},
      {"pics/Enemy/SM.png", 144, 98, 72, 49},
  };
  return pictures;
}

Picture DrawPicture(const std::string& path) {
  if (path == "pics/Player/Body.png") return DrawPlayerBody();
  if (path == "pics/Player/Cannon.png") return DrawPlayerCannon();
  if (path == "pics/Player/Booster_top.png") return DrawPlayerBooster(false);
  if (path == "pics/Player/Booster_bottom.png") return DrawPlayerBooster(true);
  if (path == "pics/Player/FireBall_1.png") return DrawFireBall(0);
  if (path == "pics/Player/FireBall_2.png") return DrawFireBall(1);
  if (path == "pics/Player/FireBall_3.png") return DrawFireBall(2);
  if (path == "pics/Enemy/Body.png") return DrawEnemyBody();
  if (path == "pics/Enemy/Arm_R.png") return DrawEnemyArm(true);
  if (path == "pics/Enemy/Arm_L.png") return DrawEnemyArm(false);
  if (path == "pics/Enemy/Shadow.png") return DrawEnemyShadow();
  if (path == "pics/Enemy/LC_1.png") return DrawShellCore();
  if (path == "pics/Enemy/LC_2.png") return DrawShellGlow();
  if (path == "pics/Enemy/LM.png") return DrawLargeMissile();
  if (path == "pics/Enemy/SM.png") return DrawSmallMissile();
  return Picture{};
}

}  // namespace tesra::picgen
