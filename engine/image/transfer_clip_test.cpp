// The clipping rule of picture transfers, checked against a per-pixel
// reference: every pixel kept is inside both limits and every pixel inside
// both is kept.
#include "engine/image/transfer_clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace tesra::image {
namespace {

bool Inside(int64_t x, int64_t y, const MemImgRect& r) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(ClipTransfer, KeepsExactlyThePixelsInsideBothLimits) {
  const MemImgRect source{0, 0, 10, 6}, dest{2, 3, 26, 19};
  const Transfer cases[] = {
      {0, 0, 2, 3, 24, 16},         {14, 9, 2, 3, 24, 16},      {-7, -5, 2, 3, 24, 16},
      {30, 0, 2, 3, 24, 16},        {0, 0, -20, -20, 24, 16},   {3, 2, 20, 10, 8, 8},
      {INT_MIN, INT_MAX, 2, 3, 24, 16}, {INT_MAX, 0, INT_MIN, 3, INT_MAX, INT_MAX},
      {-5, -5, INT_MAX, INT_MAX, 10, 10}, {2, 1, 4, 5, 0, 4},
  };
  for (const Transfer& c : cases) {
    Transfer t = c;
    bool any = ClipTransfer(&t, source, dest);
    // The reference walks the destination limit (the smaller range).
    int kept = 0;
    for (int64_t dy = dest.top; dy < dest.bottom; ++dy) {
      for (int64_t dx = dest.left; dx < dest.right; ++dx) {
        int64_t ox = dx - c.destX, oy = dy - c.destY;  // offset inside the transfer
        if (ox < 0 || oy < 0 || ox >= c.width || oy >= c.height) continue;
        if (!Inside(c.sourceX + ox, c.sourceY + oy, source)) continue;
        ++kept;
        ASSERT_TRUE(any);
        EXPECT_TRUE(Inside(dx, dy, MemImgRect{t.destX, t.destY, t.destX + t.width, t.destY + t.height}))
            << c.sourceX << ", " << c.sourceY << " -> " << dx << ", " << dy;
      }
    }
    EXPECT_EQ(any, kept > 0);
    if (!any) continue;
    EXPECT_EQ(int64_t{t.width} * t.height, kept);
    // The cut moves both rectangles alike.
    EXPECT_EQ(int64_t{t.sourceX} - t.destX, int64_t{c.sourceX} - c.destX);
    EXPECT_EQ(int64_t{t.sourceY} - t.destY, int64_t{c.sourceY} - c.destY);
  }
}

TEST(RasterSourceLimit, IsThePictureCutToAnAlphaPictureThatTakesPart) {
  RasterImage picture{}, alpha{};
  picture.width = 24;
  picture.height = 16;
  EXPECT_EQ(RasterSourceLimit(&picture, nullptr).right, 24);
  uint8_t pixel = 0;
  alpha.width = 12;
  alpha.height = 30;
  EXPECT_EQ(RasterSourceLimit(&picture, &alpha).right, 24);  // no pixels: left out
  alpha.pixels = &pixel;
  MemImgRect limit = RasterSourceLimit(&picture, &alpha);
  EXPECT_EQ(limit.right, 12);
  EXPECT_EQ(limit.bottom, 16);
  alpha.format.compression = 1;  // compressed: left out
  EXPECT_EQ(RasterSourceLimit(&picture, &alpha).right, 24);
  EXPECT_FALSE(AlphaPictureUsed(&alpha));
}

}  // namespace
}  // namespace tesra::image
