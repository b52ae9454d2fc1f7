// Image drawing on the render device against the software renderer, frame
// by frame at depths 32 and 16: unscaled (1:1) draws of colour-keyed and
// opaque pictures give the same pixels exactly; turned draws sample at
// pixel centres where the software walk samples at corners, so they may
// differ by one texel, and the share of equal pixels is reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

// Every texel differs from its neighbours; every 7th is the transparent
// colour (black).
int MakeKeyedImage(int width, int height) {
  RasterImage picture{};
  if (CreateXRGB8RasterImage(width, height, &picture) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool key = (x * 3 + y * 5) % 7 == 0;
      SetRasterPixel(&picture, x, y, key ? 0 : 40 + (x * 9) % 200, key ? 0 : 30 + (y * 13) % 220,
                     key ? 0 : 60 + ((x + y) * 5) % 190, 0);
    }
  int handle = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  return handle;
}

// Texel (x, y) has red 8 + 16x and green 8 + 16y (multiples of 8, which
// every 16-bit layout keeps), so a drawn pixel tells which texel it shows.
int MakeCoordinateImage(int width, int height) {
  RasterImage picture{};
  if (CreateXRGB8RasterImage(width, height, &picture) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetRasterPixel(&picture, x, y, 8 + 16 * x, 8 + 16 * y, 200, 0);
  int handle = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  return handle;
}

// A picture with an alpha channel: every level of alpha over colours that
// differ texel to texel.
int MakeAlphaImage(int width, int height) {
  RasterImage picture{};
  if (CreateARGB8RasterImage(width, height, &picture) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetRasterPixel(&picture, x, y, (x * 37) & 255, (y * 53) & 255, ((x + y) * 29) & 255,
                     (x * 16 + y * 7) & 255);
  int handle = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  return handle;
}

struct Images {
  int keyed, odd, wide, even, uneven, alpha;
};

void OneToOne(const Images& i) {
  DrawImage(10, 10, i.keyed, 1);
  DrawImage(100, 20, i.keyed, 0);
  DrawImage(-20, 300, i.odd, 1);
  DrawImage(600, 440, i.odd, 1);
  DrawImageRotated(300, 200, 16, 8, 1.0, 0.0, i.keyed, 1, 0);
  DrawImageMirrored(200, 300, i.odd, 1);
  DrawImagePart(400, 50, 5, 3, 20, 10, i.keyed, 1, 0);
  DrawImage(0, 100, i.wide, 1);  // two tiles
  SetDrawArea(50, 50, 250, 250);
  DrawImage(40, 45, i.keyed, 1);
  DrawImage(230, 240, i.odd, 0);
  SetDrawArea(0, 0, 640, 480);
}

// Pictures with alpha, unscaled, over drawn ground.
void Blended(const Images& i) {
  DrawRect(0, 0, 640, 480, PackColor(90, 160, 30), 1);
  for (int n = 0; n < 12; ++n) DrawImage(20 + n * 50, 40 + n * 30, i.alpha, 1);
}

// Turned draws 80 pixels apart, so that none overlaps another, each about
// a centre on whole coordinates: the software path takes the centre as
// whole pixels, and a fraction there would move its picture by up to a
// pixel more.
void Turned(const Images& i) {
  std::mt19937 random(77);
  auto any = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 7; ++column) {
      int n = row * 7 + column;
      int x = 60 + column * 80, y = 60 + row * 85, mirror = n % 3 == 0;
      double angle = any(0.05, 6.2);
      if (n % 2) {
        DrawImageRotated(x, y, 7, 6, 1.0, angle, i.even, 1, mirror);
      } else {
        DrawImageCentred(static_cast<float>(x), static_cast<float>(y), 1.0, angle, i.uneven, 1, mirror);
      }
    }
  }
}

// The frames of the two scenes on one render path.
std::vector<FrameCopy> DrawScenes(const char* renderer, int depth) {
  std::vector<FrameCopy> frames;
  if (!StartEngine(renderer, depth, depth)) {
    ADD_FAILURE() << "no start";
    return frames;
  }
  SetBackgroundColor(20, 20, 20);
  Images images{MakeKeyedImage(32, 16),      MakeKeyedImage(17, 11),      MakeKeyedImage(700, 20),
                MakeCoordinateImage(14, 12), MakeCoordinateImage(13, 11), MakeAlphaImage(16, 32)};
  for (void (*scene)(const Images&) : {&OneToOne, &Turned, &Blended}) {
    ClearTargetScreen(nullptr);
    scene(images);
    EXPECT_EQ(PresentScreen(), 0);
    frames.push_back(FrameCopy::Last());
  }
  StopEngine();
  return frames;
}

// The texel a pixel shows, or false for the background.
bool TexelOf(uint32_t pixel, int* x, int* y) {
  int red = static_cast<int>(pixel >> 16 & 0xFF), green = static_cast<int>(pixel >> 8 & 0xFF);
  if ((pixel & 0xFF) < 100) return false;
  *x = (red - 8 + 8) / 16;
  *y = (green - 8 + 8) / 16;
  return true;
}

class ImagesAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(ImagesAgainstSoftware, OneToOneDrawsAreExactAndTurnedDrawsWithinATexel) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  const int depth = GetParam();
  std::vector<FrameCopy> software = DrawScenes("software", depth);
  std::vector<FrameCopy> hardware = DrawScenes("hardware", depth);
  ASSERT_EQ(software.size(), 3u);
  ASSERT_EQ(hardware.size(), 3u);
  if (depth == 32) {
    EXPECT_TRUE(SameFrames(hardware[0], software[0])) << "1:1 draws";
  } else {
    // A keyed picture at depth 16 is held in A1R5G5B5 (the one-bit alpha
    // format the format table picks first): its green keeps 5 bits where
    // the software screen keeps 6, so only the lowest green bit may differ.
    int differing = 0;
    for (size_t p = 0; p < hardware[0].pixels.size(); ++p) {
      uint32_t a = hardware[0].pixels[p], b = software[0].pixels[p];
      if ((a & 0xF8F3F8) != (b & 0xF8F3F8)) differing += 1;
    }
    EXPECT_EQ(differing, 0) << "1:1 draws at depth 16";
  }

  // Turned: where both paths draw the image, the texels shown are at most
  // one apart; coverage may differ along the image's border only.
  const FrameCopy& a = hardware[1];
  const FrameCopy& b = software[1];
  int covered = 0, equal = 0, oneApart = 0, further = 0, edge = 0, other = 0;
  for (size_t p = 0; p < a.pixels.size(); ++p) {
    int x = 0, y = 0;
    if (!TexelOf(a.pixels[p], &x, &y) && !TexelOf(b.pixels[p], &x, &y)) continue;
    covered += 1;
    if (a.pixels[p] == b.pixels[p]) {
      equal += 1;
      continue;
    }
    int ax = 0, ay = 0, bx = 0, by = 0;
    bool aTexel = TexelOf(a.pixels[p], &ax, &ay), bTexel = TexelOf(b.pixels[p], &bx, &by);
    if (aTexel && bTexel) {
      bool close = std::abs(ax - bx) <= 1 && std::abs(ay - by) <= 1;
      (close ? oneApart : further) += 1;
    } else {
      int x = aTexel ? ax : bx, y = aTexel ? ay : by;
      bool border = x == 0 || y == 0 || x == 12 || x == 13 || y == 10 || y == 11;
      (border ? edge : other) += 1;
    }
  }
  double share = 100.0 * equal / std::max(covered, 1);
  printf(
      "turned draws at depth %d: %d pixels drawn by either path, %.2f%% of them equal, %d one texel apart, "
      "%d on the image's border drawn by one path only\n",
      depth, covered, share, oneApart, edge);
  RecordProperty("equal_percent", std::to_string(share));
  EXPECT_EQ(further, 0);
  EXPECT_EQ(other, 0);

  // Alpha blending: the software mix weighs by a / 256 and rounds down, the
  // device by a / 255 to the nearest value, so a channel may differ by two
  // steps of its field (8-bit, or 5/6-bit at depth 16).
  const FrameCopy& c = hardware[2];
  const FrameCopy& d = software[2];
  int blendedEqual = 0, blendedOneStep = 0, blendedMore = 0;
  const int steps[3] = {depth == 16 ? 16 : 2, depth == 16 ? 8 : 2, depth == 16 ? 16 : 2};
  int blendedPixels = 0;
  for (size_t p = 0; p < c.pixels.size(); ++p) {
    int px = static_cast<int>(p % c.width), py = static_cast<int>(p / c.width);
    bool underImage = false;
    for (int n = 0; n < 12; ++n)
      underImage = underImage ||
                   (px >= 20 + n * 50 && px < 36 + n * 50 && py >= 40 + n * 30 && py < 72 + n * 30);
    blendedPixels += underImage ? 1 : 0;
    if (c.pixels[p] == d.pixels[p]) {
      blendedEqual += underImage ? 1 : 0;
      continue;
    }
    bool close = true;
    for (int k = 0; k < 3; ++k) {
      int shift = 16 - 8 * k;
      int difference = std::abs(static_cast<int>(c.pixels[p] >> shift & 0xFF) -
                                static_cast<int>(d.pixels[p] >> shift & 0xFF));
      close = close && difference <= steps[k] + (depth == 16 ? 2 : 0);
    }
    (close ? blendedOneStep : blendedMore) += 1;
  }
  printf(
      "alpha-blended 1:1 draws at depth %d: %d of %d pixels under the images equal, %d differ by at most two "
      "steps, %d further\n",
      depth, blendedEqual, blendedPixels, blendedOneStep, blendedMore);
  EXPECT_EQ(blendedMore, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ImagesAgainstSoftware, ::testing::Values(32, 16));

}  // namespace
}  // namespace tesra::testing
