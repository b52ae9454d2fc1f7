// Exact pixels of the drawing calls on the software screen at both depths:
// covered rectangles, outlines, the three cases of the rotated draw, the
// transparent colour and mirroring.
#include <cmath>
#include <vector>

#include "tests/support/graphics_test_support.h"

namespace tesra::testing {
namespace {

using DrawTest = GraphicsTest;

TEST_P(DrawTest, FilledRectanglesCoverExactlyTheirPixels) {
  struct Case {
    // The corners as passed to DrawRect, in either order and partly off the screen.
    int x1, y1, x2, y2;
    // The pixels expected, right and bottom excluded: corners (100, 50) and (20, 10) fill columns
    // 20 to 99 and rows 10 to 49.
    int left, top, right, bottom;
  } cases[] = {
      {0, 0, 640, 480, 0, 0, 640, 480},   {100, 50, 20, 10, 20, 10, 100, 50},
      {-30, 470, 5, 900, 0, 470, 5, 480}, {7, 7, 8, 8, 7, 7, 8, 8},
      {9, 9, 9, 40, 0, 0, 0, 0},  // no width: nothing
  };
  uint32_t red = Colour(255, 0, 0);
  for (const Case& c : cases) {
    ClearTargetScreen(nullptr);
    // The rectangle without width also returns 0, since drawing nothing is not an error.
    EXPECT_EQ(DrawRect(c.x1, c.y1, c.x2, c.y2, PackColor(255, 0, 0), 1), 0);
    EXPECT_TRUE(Covers(
        [&](int x, int y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; }, red, 0))
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_P(DrawTest, OutlineSetsEachBorderPixelOnce) {
  // Additive blending shows a pixel drawn twice as a brighter one.
  ASSERT_EQ(SetDrawBlendMode(2, 255), 0);
  // 96 drawn twice adds up to 192, still below the maximum, so a doubled pixel differs from a
  // single one. A full 255 would saturate and hide it.
  EXPECT_EQ(DrawRect(10, 10, 20, 15, PackColor(0, 0, 96), 0), 0);
  SetDrawBlendMode(0, 255);
  uint32_t once = Colour(0, 0, 96);
  EXPECT_TRUE(Covers(
      [](int x, int y) {
        // The far edges are excluded, so the last column is 19 and the last row 14. The four
        // corners belong to both a row and a column and are where a double draw would show.
        bool rows = (y == 10 || y == 14) && x >= 10 && x <= 19;
        bool columns = (x == 10 || x == 19) && y >= 10 && y <= 14;
        return rows || columns;
      },
      once, 0));
  // Thin outlines: one row, one column.
  ClearTargetScreen(nullptr);
  SetDrawBlendMode(2, 255);
  // One pixel high, so the top and bottom edges are the same row and must not be added twice. The
  // next call does the same for left and right.
  DrawRect(30, 30, 35, 31, PackColor(0, 0, 96), 0);
  DrawRect(40, 30, 41, 36, PackColor(0, 0, 96), 0);
  SetDrawBlendMode(0, 255);
  EXPECT_TRUE(Covers(
      [](int x, int y) { return (y == 30 && x >= 30 && x < 35) || (x == 40 && y >= 30 && y < 36); },
      once, 0));
}

TEST_P(DrawTest, NothingIsDrawnOutsideTheDrawArea) {
  SetDrawArea(100, 100, 200, 200);
  // Clipped away completely, filled or outlined, the call still succeeds.
  EXPECT_EQ(DrawRect(0, 0, 50, 50, PackColor(255, 255, 255), 1), 0);
  EXPECT_EQ(DrawRect(0, 0, 50, 50, PackColor(255, 255, 255), 0), 0);
  EXPECT_TRUE(Covers([](int, int) { return false; }, 0, 0));
  // Straddles the edge of the area, so only 150 to 199 remains in both directions.
  EXPECT_EQ(DrawRect(150, 150, 300, 300, PackColor(255, 255, 255), 1), 0);
  EXPECT_TRUE(Covers([](int x, int y) { return x >= 150 && x < 200 && y >= 150 && y < 200; },
                     Colour(255, 255, 255), 0));
}

TEST_P(DrawTest, UnturnedUnscaledRotatedDrawIsTexelForPixel) {
  RasterImage raster{};
  MakePattern(64, 32, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(handle, 0);
  // The expected pixels are read from the created image, not from the raster, so stored and drawn
  // pixels are compared at the same depth.
  image::MEMIMG* view = graphics::ImageMemImg(handle);
  ASSERT_NE(view, nullptr);
  SetBackgroundColor(0, 0, 0);
  ClearTargetScreen(nullptr);
  EXPECT_EQ(DrawImageRotated(100, 100, 32, 16, 1.0, 0.0, handle, 1, 0), 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The pivot (32, 16) on (100, 100) puts the top left at (68, 84), and 64x32 pixels end at
      // (131, 115).
      bool inside = x >= 68 && x <= 131 && y >= 84 && y <= 115;
      uint32_t want = inside ? PixelOf(*view, x - 68, y - 84) : 0;
      ASSERT_EQ(At(x, y), want) << x << "," << y;
    }
  }
  ReleaseRasterImage(&raster);
}

TEST_P(DrawTest, ZeroScaleDrawsNothing) {
  RasterImage raster{};
  MakePattern(16, 16, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(handle, 0);
  // Angle 0 takes the stretched route, which refuses a width of zero. The next call is turned and
  // reaches the zero test of DrawImageCentred.
  DrawImageRotated(100, 100, 8, 8, 0.0, 0.0, handle, 0, 0);
  DrawImageRotated(100, 100, 8, 8, 0.0, 1.0, handle, 0, 0);
  EXPECT_EQ(DrawImageCentred(100.0f, 100.0f, 0.0, 0.5, handle, 0, 0), -1);
  EXPECT_TRUE(Covers([](int, int) { return false; }, 0, 0));
  // A scale other than 1 at angle 0 stretches about the centre.
  EXPECT_EQ(DrawImageRotated(100, 100, 8, 8, 2.0, 0.0, handle, 0, 0), 0);
  // Scale 2 makes the 16 pixels 32, from 84 to 115. These are the outermost corners, and 83 and
  // 116 below are the first columns outside.
  EXPECT_NE(At(84, 84), 0u);
  EXPECT_NE(At(115, 115), 0u);
  EXPECT_EQ(At(83, 100), 0u);
  EXPECT_EQ(At(116, 100), 0u);
  ReleaseRasterImage(&raster);
}

TEST_P(DrawTest, TransparentColourSkipsKeyedPixelsOnlyWithTheFlag) {
  RasterImage raster{};
  MakePattern(20, 20, &raster);
  for (int y = 5; y < 10; ++y)
    for (int x = 5; x < 10; ++x)
      SetRasterPixel(&raster, x, y, 0, 0, 0, 0);  // the default key, black
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(handle, 0);
  // A green background tells a skipped pixel from a keyed one drawn as black, which reads as 0.
  SetBackgroundColor(0, 255, 0);
  uint32_t green = Colour(0, 255, 0);
  for (int flag : {1, 0}) {
    ClearTargetScreen(nullptr);
    EXPECT_EQ(DrawImageRotated(50, 50, 10, 10, 1.0, 0.0, handle, flag, 0), 0);
    // The image starts at 40, so this pixel shows texel (7, 7) inside the black block, and the
    // next check shows texel (2, 2) outside it.
    EXPECT_EQ(At(40 + 7, 40 + 7), flag ? green : 0u) << "flag " << flag;
    EXPECT_NE(At(40 + 2, 40 + 2), green);
    // Turned draws key the same way.
    ClearTargetScreen(nullptr);
    // A half turn about (50, 50): the centre of pixel 52 is 2.5 past the pivot and so samples 10 -
    // 2.5 = 7.5, again texel 7 in the block.
    EXPECT_EQ(DrawImageRotated(50, 50, 10, 10, 1.0, 3.14159265358979, handle, flag, 0), 0);
    EXPECT_EQ(At(50 + 2, 50 + 2), flag ? green : 0u) << "flag " << flag;
  }
  ReleaseRasterImage(&raster);
}

// Every pixel a turned draw sets shows the texel of the flipped picture that
// lies under the pixel centre, or one of its neighbours (the renderer's
// fixed-point walk may round a pixel onto the next texel); a draw mirrored
// the wrong way, or not at all, shows other texels.
::testing::AssertionResult ShowsFlippedPicture(const image::MEMIMG& flipped, int centreX,
                                               int centreY, double scale, double angle) {
  size_t checked = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t shown = GraphicsTest::At(x, y);
      // Zero is taken as background, so a black texel is passed over as well and does not count as
      // checked.
      if (shown == 0) continue;
      // Undoes the draw from the pixel centre: turn back by the angle, divide by the scale, then
      // move the origin from the centre to the top left. Unturned at scale 1 with centre 200 and
      // width 40, pixel 180 gives -19.5 + 20 = 0.5, texel 0.
      double dx = x + 0.5 - centreX, dy = y + 0.5 - centreY;
      double u = (dx * std::cos(-angle) - dy * std::sin(-angle)) / scale + flipped.width / 2.0;
      double v = (dx * std::sin(-angle) + dy * std::cos(-angle)) / scale + flipped.height / 2.0;
      // Rounded down rather than truncated, so -0.3 becomes texel -1 and not 0.
      int tu = static_cast<int>(std::floor(u)), tv = static_cast<int>(std::floor(v));
      bool found = false;
      for (int j = tv - 1; j <= tv + 1 && !found; ++j)
        for (int i = tu - 1; i <= tu + 1 && !found; ++i)
          if (i >= 0 && j >= 0 && i < flipped.width && j < flipped.height)
            found = GraphicsTest::PixelOf(flipped, i, j) == shown;
      if (!found)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " shows " << std::hex
                                             << shown << " at texel " << std::dec << u << "," << v;
      checked += 1;
    }
  // Without a minimum an empty screen would pass. The 40x24 picture has 960 pixels at scale 1,
  // which leaves some room for black texels and edges.
  if (checked < 700) return ::testing::AssertionFailure() << "only " << checked << " pixels drawn";
  return ::testing::AssertionSuccess();
}

TEST_P(DrawTest, MirroredRotatedDrawEqualsFlipThenRotate) {
  RasterImage raster{};
  MakePattern(40, 24, &raster);
  int plain = CreateImageFromRaster(&raster, nullptr);
  // Flips the raster in place, so the plain image has to be created before this.
  ASSERT_EQ(MirrorRasterImage(&raster), 0);
  int flipped = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(plain, 0);
  ASSERT_GE(flipped, 0);
  const image::MEMIMG& flippedView = *graphics::ImageMemImg(flipped);
  auto screen = [] {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pixels.push_back(At(x, y));
    return pixels;
  };
  // Angle 0 covers the plain draw at scale 1 and the stretched one at the other scales; the
  // remaining angles go through DrawImageCentred.
  for (double angle : {0.0, 0.6, 2.5, -1.2, 0.3, 1.0}) {
    for (double scale : {1.0, 1.25, 1.5}) {
      ClearTargetScreen(nullptr);
      // (20, 12) is the middle of the picture, so its centre stays on (200, 150) at every angle
      // and scale, as ShowsFlippedPicture assumes.
      DrawImageRotated(200, 150, 20, 12, scale, angle, plain, 0, 1);
      EXPECT_TRUE(ShowsFlippedPicture(flippedView, 200, 150, scale, angle)) << "mirrored, angle " << angle;
      // Copied before the clear, because the second draw uses the same screen.
      std::vector<uint32_t> mirrored = screen();
      ClearTargetScreen(nullptr);
      DrawImageRotated(200, 150, 20, 12, scale, angle, flipped, 0, 0);
      EXPECT_TRUE(ShowsFlippedPicture(flippedView, 200, 150, scale, angle))
          << "flipped, angle " << angle << " scale " << scale;
      // Texel for texel: the mirrored turn samples where the flipped one does.
      EXPECT_TRUE(mirrored == screen()) << "angle " << angle << " scale " << scale;
    }
  }
  // Unturned, both paths agree pixel for pixel.
  ClearTargetScreen(nullptr);
  DrawImageRotated(200, 150, 20, 12, 1.0, 0.0, plain, 0, 1);
  std::vector<uint32_t> mirrored;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) mirrored.push_back(At(x, y));
  ClearTargetScreen(nullptr);
  DrawImageRotated(200, 150, 20, 12, 1.0, 0.0, flipped, 0, 0);
  // The copy was filled row by row, hence the index y * 640 + x. The assertion stops at the first
  // pixel that differs and names its colours.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(mirrored[static_cast<size_t>(y) * 640 + x], At(x, y));
  ReleaseRasterImage(&raster);
}

TEST_P(DrawTest, PartDrawsOnlyThePartAndRestoresTheArea) {
  RasterImage raster{};
  MakePattern(32, 32, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  image::MEMIMG* view = graphics::ImageMemImg(handle);
  // The part starts at texel (4, 6) and is 8x5, so it fills columns 10 to 17 and rows 20 to 24.
  EXPECT_EQ(DrawImagePart(10, 20, 4, 6, 8, 5, handle, 0, 0), 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 10 && x < 18 && y >= 20 && y < 25;
      ASSERT_EQ(At(x, y), inside ? PixelOf(*view, x - 10 + 4, y - 20 + 6) : 0u) << x << "," << y;
    }
  // An area left narrowed to the part would end at 18 and 25 here.
  const graphics::DrawArea& area = graphics::CurrentDrawArea();
  EXPECT_EQ(area.right, 640);
  EXPECT_EQ(area.bottom, 480);
  // The stretched form of a part at its own size is the same part.
  ClearTargetScreen(nullptr);
  EXPECT_EQ(DrawImagePartStretched(10.0f, 20.0f, 18.0f, 25.0f, 4, 6, 8, 5, handle, 0), 0);
  // Looks two pixels beyond the part on each side, enough to catch a stretch that spills over.
  for (int y = 18; y < 27; ++y)
    for (int x = 8; x < 20; ++x) {
      bool inside = x >= 10 && x < 18 && y >= 20 && y < 25;
      ASSERT_EQ(At(x, y), inside ? PixelOf(*view, x - 10 + 4, y - 20 + 6) : 0u) << x << "," << y;
    }
  // Only the image made above is left, so the temporary one of the stretched call was deleted.
  EXPECT_EQ(graphics::LiveImageCount(), 1);
  ReleaseRasterImage(&raster);
}

TEST_P(DrawTest, StaleAndForeignHandlesDrawNothing) {
  RasterImage raster{};
  MakePattern(8, 8, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_EQ(DeleteImage(handle), 0);
  // A handle that was valid until its deletion, followed by values this test never got from a
  // create call.
  for (int bad : {handle, -1, 0, 0x08008000, 0x10000000, 0x7FFFFFFF}) {
    EXPECT_EQ(DrawImage(0, 0, bad, 0), -1);
    // The draw area is not empty here, which matters: with an empty one these calls would return 0
    // before looking at the handle.
    EXPECT_EQ(DrawImageRotated(10, 10, 0, 0, 1.5, 0.3, bad, 0, 0), -1);
    EXPECT_EQ(DrawImageStretched(0, 0, 9, 9, bad, 0), -1);
    EXPECT_EQ(DrawImageQuad(0, 0, 9, 0, 9, 9, 0, 9, bad, 0), -1);
    EXPECT_EQ(DrawImagePart(0, 0, 0, 0, 4, 4, bad, 0, 0), -1);
  }
  EXPECT_TRUE(Covers([](int, int) { return false; }, 0, 0));
  ReleaseRasterImage(&raster);
}

// Runs each test above once with 16 and once with 32.
INSTANTIATE_TEST_SUITE_P(Depths, DrawTest, ::testing::Values(16, 32));

}  // namespace
}  // namespace tesra::testing
