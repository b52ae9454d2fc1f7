// Clipped rectangle copies between RasterImages and the 2:1 mip-map
// reduction.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

namespace {

// Only for images with 4 bytes per pixel. The row offset uses the pitch, and memcpy reads the
// value without assuming its alignment.
uint32_t At(const RasterImage& image, int x, int y) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * 4, 4);
  return v;
}

// Runs each case against a per-pixel model that never clips rectangles, only tests single
// positions, so it shares no logic with the clipping it checks. The cases cover negative starts on
// either side, empty and negative sizes, rectangles wholly outside and the ends of the int range.
TEST(BlitRasterImage, ClipsBothRectanglesLikeAPlainPerPixelCopy) {
  struct Case {
    int x, y, w, h, dx, dy;
  } cases[] = {
      {0, 0, 4, 4, 0, 0},
      {1, 1, 2, 2, 0, 0},
      {-1, -2, 4, 4, 0, 0},
      {0, 0, 4, 4, -1, -1},
      {2, 3, 10, 10, 1, 0},
      {0, 0, 4, 4, 2, 2},
      {0, 0, 0, 3, 0, 0},
      {0, 0, 3, -1, 0, 0},
      {5, 0, 2, 2, 0, 0},
      {0, 0, 2, 2, 3, 0},
      {-3, 0, 2, 2, 0, 0},
      {0, 0, 2, 2, 0, -5},
      {INT_MIN, 0, INT_MAX, 2, 0, 0},
      {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0},
      {1, 0, 3, 1, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x << "," << c.y << " " << c.w << "x" << c.h << " to " << c.dx << "," << c.dy);
    RasterImage source, dest;
    ASSERT_EQ(0, CreateXRGB8RasterImage(4, 5, &source));
    ASSERT_EQ(0, CreateXRGB8RasterImage(3, 3, &dest));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 4; ++x) {
        // Each source pixel encodes its own position, so a wrong offset shows in the value: pixel
        // (2, 3) holds 0xFF000302. The top byte also tells a copied pixel (0, 0) from a
        // destination pixel that was never written and is still 0.
        uint32_t v = 0xFF000000u | uint32_t(y << 8 | x);
        std::memcpy(static_cast<uint8_t*>(source.pixels) + y * source.pitch + x * 4, &v, 4);
      }
    // Each destination pixel takes the source pixel at the same offset in
    // the rectangle when both lie inside their images.
    uint32_t expected[3][3] = {};
    for (int ty = 0; ty < 3; ++ty)
      for (int tx = 0; tx < 3; ++tx) {
        // The sums need 64 bits, because subtracting INT_MIN would overflow an int. For the case
        // 2,3 10x10 to 1,0, destination (2, 1) has i = 1 and j = 1 and expects source (3, 4), or
        // 0xFF000403; destination (2, 2) would need source row 5 and stays 0.
        int64_t i = tx - int64_t(c.dx), j = ty - int64_t(c.dy);
        int64_t sx = int64_t(c.x) + i, sy = int64_t(c.y) + j;
        if (i >= 0 && i < c.w && j >= 0 && j < c.h && sx >= 0 && sx < 4 && sy >= 0 && sy < 5)
          expected[ty][tx] = 0xFF000000u | uint32_t(sy << 8 | sx);
      }
    // A rectangle clipped away entirely is still a success, not an error.
    EXPECT_EQ(0, BlitRasterImage(c.x, c.y, c.w, c.h, c.dx, c.dy, &source, &dest));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(expected[y][x], At(dest, x, y)) << x << "," << y;
    ReleaseRasterImage(&source);
    ReleaseRasterImage(&dest);
  }
}

TEST(BlitRasterImage, RemapsPalettesDecompressesAndRefusesMissingImages) {
  ColorFormat from, to;
  CreatePaletteFormat(&from);
  CreateGrayFormat(&to);
  // The entry's fields run blue, green, red, so this is red 110, green 100, blue 90.
  from.palette[1] = PaletteEntry{90, 100, 110, 0};
  RasterImage source, dest;
  ASSERT_EQ(0, CreateRasterImage(2, 1, &from, &source));
  ASSERT_EQ(0, CreateRasterImage(2, 1, &to, &dest));
  // Pixel 0 keeps index 0 from the zeroed allocation, so the two pixels look up different palette
  // entries.
  static_cast<uint8_t*>(source.pixels)[1] = 1;
  ASSERT_EQ(0, BlitRasterImage(0, 0, 2, 1, 0, 0, &source, &dest));
  EXPECT_EQ(0, static_cast<uint8_t*>(dest.pixels)[0]);
  EXPECT_EQ(100, static_cast<uint8_t*>(dest.pixels)[1]);  // nearest grey to (110, 100, 90)
  ReleaseRasterImage(&source);
  ReleaseRasterImage(&dest);

  // A DXT1 source of one red block lands as A8R8G8B8 red.
  RasterImage dxt{};
  dxt.format.compression = 1;
  dxt.width = dxt.height = 4;
  const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  // The block comes from AllocMemory because the record owns its pixels and they end in
  // FreeMemory.
  dxt.pixels = AllocMemory(8, "test", __LINE__);
  std::memcpy(dxt.pixels, block, 8);
  ASSERT_EQ(0, CreateXRGB8RasterImage(2, 2, &dest));
  ASSERT_EQ(0, BlitRasterImage(1, 1, 2, 2, 0, 0, &dxt, &dest));
  EXPECT_EQ(0xFFFF0000u, At(dest, 1, 1));
  // The blit decompressed the source in place, so the record now describes plain pixels.
  EXPECT_EQ(0u, dxt.format.compression);
  EXPECT_EQ(-1, BlitRasterImage(0, 0, 1, 1, 0, 0, nullptr, &dest));
  EXPECT_EQ(-1, BlitRasterImage(0, 0, 1, 1, 0, 0, &dxt, nullptr));
  // A zeroed record is refused for its null pixels, before its format or size is looked at.
  RasterImage empty{};
  EXPECT_EQ(-1, BlitRasterImage(0, 0, 1, 1, 0, 0, &empty, &dest));
  ReleaseRasterImage(&dxt);
  ReleaseRasterImage(&dest);
}

// A failed blit must leave both images as they were: the source still compressed and releasable,
// the destination unwritten and no block leaked.
TEST(BlitRasterImage, FailsCleanlyWhenDecompressionRunsOutOfMemory) {
  uint32_t before = tesra::core::LiveBlockCount();
  RasterImage dxt{};
  dxt.format.compression = 5;
  dxt.width = dxt.height = 4;
  dxt.pixels = AllocMemoryZeroed(16, "test", __LINE__);
  RasterImage dest;
  ASSERT_EQ(0, CreateXRGB8RasterImage(4, 4, &dest));
  // The destination is created and filled before the failure is armed, so the failing allocation
  // falls inside the blit and any stray write would break the pattern.
  std::memset(dest.pixels, 0x5A, static_cast<size_t>(dest.pitch) * 4);
  tesra::core::SetHeapFailureCountdown(1);
  EXPECT_EQ(-1, BlitRasterImage(0, 0, 4, 4, 0, 0, &dxt, &dest));
  // Turned off again before the cleanup and the later tests.
  tesra::core::SetHeapFailureCountdown(0);
  EXPECT_EQ(5u, dxt.format.compression);
  EXPECT_EQ(0x5A5A5A5Au, At(dest, 3, 3));
  ReleaseRasterImage(&dxt);
  ReleaseRasterImage(&dest);
  // Matches only if the failed decompression kept the source's block and left no other behind.
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
}

// Covers a full 2 x 2 block, a single row, a single column and a single pixel, then the refusals.
// Pitches are in bytes: four 16-bit pixels make 8.
TEST(HalfScaleBlit, AveragesEachBlockPerChannel) {
  ColorFormat f565, f1555, argb;
  CreateColorFormat(&f565, 16, 0xF800, 0x07E0, 0x001F, 0);
  CreateColorFormat(&f1555, 16, 0x7C00, 0x03E0, 0x001F, 0);
  CreateARGB8Format(&argb);
  {
    // 4 x 2 in 5-6-5: blocks (31, 0, 0)+(0, 63, 0)+(1, 1, 31)+(0, 0, 0) and a flat one.
    uint16_t source[2][4] = {{0xF800, 0x07E0, 0x1234, 0x1234}, {0x083F, 0x0000, 0x1234, 0x1234}};
    uint16_t dest[2] = {};
    ASSERT_EQ(0, HalfScaleBlit(source, 8, 4, 2, dest, 4, &f565));
    // red (31 + 1) / 4 = 8, green (63 + 1) / 4 = 16, blue 31 / 4 = 7.
    EXPECT_EQ((8 << 11) | (16 << 5) | 7, dest[0]);
    // Four equal pixels average to themselves, with nothing lost to rounding.
    EXPECT_EQ(0x1234, dest[1]);
  }
  {
    // The spare bit stays set; a height of 1 averages pixel pairs.
    uint16_t source[4] = {0x7C00, 0x0000, 0x001F, 0x0001};
    uint16_t dest[2] = {};
    ASSERT_EQ(0, HalfScaleBlit(source, 8, 4, 1, dest, 4, &f1555));
    // With one row, each pixel of the pair counts twice: red is (31 + 0) * 2 / 4 = 15, and blue in
    // the next pair is (31 + 1) * 2 / 4 = 16.
    EXPECT_EQ(0x8000 | (15 << 10), dest[0]);
    EXPECT_EQ(0x8000 | 16, dest[1]);
  }
  {
    // A width of 1 averages the pixels above each other; alpha too.
    uint32_t source[4] = {0xFF000000, 0x01FFFFFF, 0x80402010, 0x80402011};
    uint32_t dest[2] = {};
    ASSERT_EQ(0, HalfScaleBlit(source, 4, 1, 4, dest, 4, &argb));
    // Alpha is (255 + 1) * 2 / 4 = 128, or 0x80, and each colour is 255 * 2 / 4 = 127, or 0x7F. In
    // the second pair blue is (16 + 17) * 2 / 4 = 16 after truncation.
    EXPECT_EQ(0x807F7F7Fu, dest[0]);
    EXPECT_EQ(0x80402010u, dest[1]);
    // 1 x 1 is its own next level.
    ASSERT_EQ(0, HalfScaleBlit(source, 4, 1, 1, dest, 4, &argb));
    EXPECT_EQ(0xFF000000u, dest[0]);
  }
  // One buffer can serve as both source and destination, since these calls are refused before a
  // pixel is touched.
  uint32_t buffer[16] = {};
  ColorFormat rgb;
  CreateFullColorFormat(&rgb);
  EXPECT_EQ(-1, HalfScaleBlit(buffer, 12, 3, 2, buffer, 12, &argb));
  EXPECT_EQ(-1, HalfScaleBlit(buffer, 16, 4, 3, buffer, 16, &argb));
  // The size is acceptable here, so it is the format that causes the refusal.
  EXPECT_EQ(-1, HalfScaleBlit(buffer, 12, 4, 2, buffer, 12, &rgb));
  EXPECT_EQ(-1, HalfScaleBlit(buffer, 16, 0, 2, buffer, 16, &argb));
  EXPECT_EQ(-1, HalfScaleBlit(nullptr, 16, 2, 2, buffer, 16, &argb));
  EXPECT_EQ(-1, HalfScaleBlit(buffer, 16, 2, 2, buffer, 16, nullptr));
}

}  // namespace
