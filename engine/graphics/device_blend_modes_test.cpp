// Blend modes other than 0 on the render device against the software
// renderer, frame by frame at depths 32 and 16: the same ground, then in
// each mode and parameter the same pictures (colour-keyed, with alpha, with
// the transparency flag on and off, plain, mirrored, in part, stretched,
// under a brightness) and rectangles (filled and outlined). Every pixel must
// lie within the rounding of the two paths; the modes that draw nothing
// leave the ground untouched on both.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

// ---- pictures --------------------------------------------------------------

struct Texel {
  int red, green, blue, alpha;
};

// Colour-keyed: every 7th texel is the transparent colour (black).
Texel KeyedTexel(int x, int y) {
  if ((x * 3 + y * 5) % 7 == 0) return {0, 0, 0, 255};
  return {40 + (x * 9) % 216, 30 + (y * 13) % 226, 60 + ((x + y) * 5) % 196, 255};
}

// With alpha: every level of alpha, 0 and 255 included, over colours that
// reach both ends of each channel.
Texel AlphaTexel(int x, int y) {
  return {(x * 37) & 255, (y * 53 + 255) & 255, ((x + y) * 29) & 255, (x * 16 + y * 7) & 255};
}

int MakeImage(int width, int height, bool alpha) {
  RasterImage picture{};
  int made = alpha ? CreateARGB8RasterImage(width, height, &picture)
                   : CreateXRGB8RasterImage(width, height, &picture);
  if (made != 0) return -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Texel t = alpha ? AlphaTexel(x, y) : KeyedTexel(x, y);
      SetRasterPixel(&picture, x, y, t.red, t.green, t.blue, alpha ? t.alpha : 0);
    }
  }
  int handle = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  return handle;
}

struct Images {
  int keyed, bigKeyed, wideKeyed, alpha, bigAlpha;
};

// ---- the scene -------------------------------------------------------------

// A ground of 40 x 40 cells in colours from black to white, so that every
// mode meets dark and bright targets.
void DrawGround() {
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 16; ++i) {
      int n = j * 16 + i;
      int red = n % 5 == 0 ? 0 : n % 5 == 1 ? 255 : (n * 53) % 256;
      int green = n % 7 == 2 ? 255 : (n * 97 + 31) % 256;
      int blue = n % 3 == 0 ? 0 : (n * 151 + 7) % 256;
      DrawRect(i * 40, j * 40, i * 40 + 40, j * 40 + 40, PackColor(red, green, blue), 1);
    }
  }
}

// Where the pictures with alpha are drawn 1:1 with the flag on (their
// pixels may differ by more than rounding in modes 2 and 3, see below).
struct Placed {
  int x, y, width, height;
};
const Placed kAlphaPlaces[] = {{140, 20, 16, 32}, {140, 100, 96, 64}};

struct Box {
  int left, top, right, bottom;
};
// The rectangles the drawn things cover: the pixels the shares count.
const Box kDrawn[] = {{20, 20, 52, 36},     {80, 20, 112, 36},    {140, 20, 156, 52},
                      {180, 20, 196, 52},   {220, 20, 252, 36},   {280, 20, 300, 30},
                      {340, 20, 372, 36},   {400, 20, 464, 52},   {20, 100, 120, 160},
                      {140, 100, 236, 164}, {300, 100, 400, 180}, {420, 100, 500, 180},
                      {510, 100, 511, 180}, {520, 100, 600, 101}, {20, 200, 120, 260},
                      {140, 200, 240, 260}, {0, 300, 640, 320}};

void DrawThings(const Images& i) {
  DrawImage(20, 20, i.keyed, 1);
  DrawImage(80, 20, i.keyed, 0);  // opaque: the transparent colour drawn black
  DrawImage(140, 20, i.alpha, 1);
  DrawImage(180, 20, i.alpha, 0);  // opaque: the alpha ignored
  DrawImageMirrored(220, 20, i.keyed, 1);
  DrawImagePart(280, 20, 4, 2, 20, 10, i.keyed, 1, 0);
  DrawImageRotated(356, 28, 16, 8, 1.0, 0.0, i.keyed, 1, 0);
  DrawImageStretched(400, 20, 464, 52, i.keyed, 1);  // twice the size
  DrawImage(20, 100, i.bigKeyed, 1);
  DrawImage(140, 100, i.bigAlpha, 1);
  DrawRect(300, 100, 400, 180, PackColor(200, 100, 50), 1);
  DrawRect(420, 100, 500, 180, PackColor(50, 200, 250), 0);
  DrawRect(510, 100, 511, 180, PackColor(250, 250, 20), 0);  // one column
  DrawRect(520, 100, 600, 101, PackColor(20, 250, 250), 0);  // one row
  SetDrawBright(180, 120, 60);
  DrawImage(20, 200, i.bigKeyed, 1);
  DrawRect(140, 200, 240, 260, PackColor(240, 250, 200), 1);
  SetDrawBright(255, 255, 255);
  DrawImage(-30, 300, i.wideKeyed, 1);  // two textures side by side
}

struct Case {
  int mode, param;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int mode : {1, 2, 3, 4, 10, 11})
    for (int param : {0, 64, 128, 255}) cases.push_back({mode, param});
  for (int mode : {5, 6, 7, 8, 9, 12, 13, 14}) cases.push_back({mode, 128});
  return cases;
}

bool DrawsNothing(int mode) { return (mode >= 5 && mode <= 9) || mode >= 12; }

// The ground alone, then the ground with the things in each case.
std::vector<FrameCopy> DrawCases(const char* renderer, int depth, const std::vector<Case>& cases) {
  std::vector<FrameCopy> frames;
  if (!StartEngine(renderer, depth, depth)) {
    ADD_FAILURE() << "no start on " << renderer;
    return frames;
  }
  EXPECT_EQ(graphics::HardwareMode(), std::string(renderer) == "hardware");
  Images images{MakeImage(32, 16, false), MakeImage(100, 60, false), MakeImage(700, 20, false),
                MakeImage(16, 32, true), MakeImage(96, 64, true)};
  ClearTargetScreen(nullptr);
  DrawGround();
  EXPECT_EQ(PresentScreen(), 0);
  frames.push_back(FrameCopy::Last());
  for (const Case& c : cases) {
    ClearTargetScreen(nullptr);
    DrawGround();
    EXPECT_EQ(SetDrawBlendMode(c.mode, c.param), 0);
    DrawThings(images);
    SetDrawBlendMode(0, 255);
    EXPECT_EQ(PresentScreen(), 0);
    frames.push_back(FrameCopy::Last());
  }
  StopEngine();
  return frames;
}

// ---- comparing -------------------------------------------------------------

// A presented pixel's channels in the target's own steps: 8 bits at depth
// 32, the 5-6-5 fields at depth 16.
void Channels(uint32_t pixel, int depth, int out[3]) {
  out[0] = static_cast<int>(pixel >> 16 & 0xFF);
  out[1] = static_cast<int>(pixel >> 8 & 0xFF);
  out[2] = static_cast<int>(pixel & 0xFF);
  if (depth == 16) {
    out[0] >>= 3;
    out[1] >>= 2;
    out[2] >>= 3;
  }
}

// How far apart the two paths may be, in target steps per channel (8-bit
// steps at depth 32, field steps at depth 16). Software rounds down after
// each step of its arithmetic: the brightness (c x b / 255, or c x b >> 8
// for a rectangle), the scaling of S by p / 255 in modes 2 and 3, the
// mode's own equation (weights p / 256 at depth 32; the p / 255 and
// (S t + D (63 - t)) / 63 tables of the fields at depth 16; products shifted
// by the channel width in modes 4 and 11, twice rounded in mode 11), and the
// mix by a source alpha (a / 256). Modes 2 and 3 keep the lowest bit of red
// and green in guard bits, which moves a result by up to one step (add) or
// two (subtract). The device weighs by p / 255 and a / 255 and rounds once
// to the nearest step. At depth 16 the sources differ as well: a
// colour-keyed texture is A1R5G5B5, whose green keeps 5 bits where the
// software's keeps 6, and a texture with alpha keeps 8 bits a channel
// where the software keeps the fields. Each rounding is less than a step
// and they do not all fall together: both computations as written, worked
// through for every mode and kind of source over ten million random
// channel values, parameters, alphas and brightnesses, end at most 4 steps
// apart at either depth (3 without a source alpha or brightness).
constexpr int kTolerance = 4;

// Modes 2 and 3 with a picture that has alpha: software saturates D + S'
// (or D - S') first and then mixes the result with D by the alpha a; the
// device's fixed blending scales S' by a and saturates after. Where the
// sum overflows by o steps, the two differ by up to a x o, which this gives
// for pixel (x, y) over the ground pixel, in target steps.
int SaturationGap(int mode, int param, int depth, int x, int y, uint32_t ground) {
  if (mode != 2 && mode != 3) return 0;
  const Placed* under = nullptr;
  for (const Placed& p : kAlphaPlaces) {
    if (x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height) under = &p;
  }
  if (!under) return 0;
  const Texel t = AlphaTexel(x - under->x, y - under->y);
  int d[3], s[3];
  Channels(ground, depth, d);
  Channels(static_cast<uint32_t>(t.red << 16 | t.green << 8 | t.blue), depth, s);
  int gap = 0;
  for (int k = 0; k < 3; ++k) {
    const int most = depth == 32 ? 255 : k == 1 ? 63 : 31;
    const int scaled = s[k] * param / 255;
    const int over = mode == 2 ? d[k] + scaled - most : scaled - d[k];
    if (over > 0) gap = std::max(gap, (over * t.alpha + 254) / 255);
  }
  return gap;
}

bool InDrawnBox(int x, int y) {
  for (const Box& b : kDrawn) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  }
  return false;
}

// What the comparison of one mode found under the drawn things, per
// parameter.
struct ModeFindings {
  int mode;
  long drawn[4] = {}, equal[4] = {}, withinOne[4] = {};
  int furthest = 0;  // steps, where no saturation gap applies
};

class BlendModesAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(BlendModesAgainstSoftware, EveryPixelWithinTheRoundingOfBothPaths) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  const int depth = GetParam();
  const std::vector<Case> cases = Cases();
  std::vector<FrameCopy> software = DrawCases("software", depth, cases);
  std::vector<FrameCopy> hardware = DrawCases("hardware", depth, cases);
  ASSERT_EQ(software.size(), cases.size() + 1);
  ASSERT_EQ(hardware.size(), cases.size() + 1);
  EXPECT_TRUE(SameFrames(hardware[0], software[0])) << "the ground";
  const FrameCopy& ground = software[0];

  std::vector<ModeFindings> findings;
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    const FrameCopy& a = hardware[n + 1];
    const FrameCopy& b = software[n + 1];
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", parameter " + std::to_string(c.param));
    if (DrawsNothing(c.mode)) {
      EXPECT_TRUE(SameFrames(a, ground)) << "device";
      EXPECT_TRUE(SameFrames(b, ground)) << "software";
      continue;
    }
    // Parameter 0 weighs the source by nothing in every mode but 4.
    if (c.param == 0 && c.mode != 4) {
      EXPECT_TRUE(SameFrames(a, ground)) << "device";
      EXPECT_TRUE(SameFrames(b, ground)) << "software";
    }
    if (findings.empty() || findings.back().mode != c.mode)
      findings.push_back(ModeFindings{c.mode});
    ModeFindings& found = findings.back();
    const int column = c.param == 0 ? 0 : c.param == 64 ? 1 : c.param == 128 ? 2 : 3;
    int beyond = 0;
    long changed = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const size_t p = static_cast<size_t>(y) * a.width + x;
        int ha[3], sb[3];
        Channels(a.pixels[p], depth, ha);
        Channels(b.pixels[p], depth, sb);
        int apart = 0;
        for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(ha[k] - sb[k]));
        const int gap = SaturationGap(c.mode, c.param, depth, x, y, ground.pixels[p]);
        if (apart > kTolerance + gap && beyond++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << a.pixels[p]
                        << " on the device and " << b.pixels[p] << " in software over "
                        << ground.pixels[p] << std::dec << ": " << apart << " steps apart";
        }
        if (!InDrawnBox(x, y)) continue;
        changed += b.pixels[p] != ground.pixels[p] ? 1 : 0;
        found.drawn[column] += 1;
        found.equal[column] += apart == 0 ? 1 : 0;
        found.withinOne[column] += apart <= 1 ? 1 : 0;
        if (gap == 0) found.furthest = std::max(found.furthest, apart);
      }
    }
    EXPECT_EQ(beyond, 0) << "pixels further apart than the rounding";
    // The comparison means something: the things changed most of their
    // pixels (keyed texels and alpha 0 leave the ground).
    if (c.param != 0 || c.mode == 4) {
      EXPECT_GT(changed, found.drawn[column] * 3 / 4);
    }
  }
  auto percent = [](long part, long whole) {
    return 100.0 * part / static_cast<double>(std::max(whole, 1L));
  };
  for (const ModeFindings& f : findings) {
    printf(
        "depth %d, mode %2d: exactly equal %6.2f%% %6.2f%% %6.2f%% %6.2f%% at parameters 0, 64, 128, 255; "
        "within one step %6.2f%% %6.2f%% %6.2f%% %6.2f%%; at most %d steps apart (of %ld drawn pixels each)\n",
        depth, f.mode, percent(f.equal[0], f.drawn[0]), percent(f.equal[1], f.drawn[1]),
        percent(f.equal[2], f.drawn[2]), percent(f.equal[3], f.drawn[3]),
        percent(f.withinOne[0], f.drawn[0]), percent(f.withinOne[1], f.drawn[1]),
        percent(f.withinOne[2], f.drawn[2]), percent(f.withinOne[3], f.drawn[3]), f.furthest,
        f.drawn[0]);
    long equal = f.equal[0] + f.equal[1] + f.equal[2] + f.equal[3];
    long drawn = f.drawn[0] + f.drawn[1] + f.drawn[2] + f.drawn[3];
    RecordProperty("depth_" + std::to_string(depth) + "_mode_" + std::to_string(f.mode) + "_equal_percent",
                   std::to_string(percent(equal, drawn)));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BlendModesAgainstSoftware, ::testing::Values(32, 16));

}  // namespace
}  // namespace tesra::testing
