// DXT1-DXT5 decoding against blocks whose pixels were worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

namespace {

// A compressed image holding a copy of the given block bytes.
RasterImage Compressed(int kind, int width, int height, const std::vector<uint8_t>& blocks) {
  RasterImage image{};
  image.format.colorBits = kind == 1 ? 4 : 8;
  image.format.compression = static_cast<uint32_t>(kind);
  image.width = width;
  image.height = height;
  image.mipmapCount = 2;
  image.pixels = AllocMemory(blocks.size(), "test", __LINE__);
  std::memcpy(image.pixels, blocks.data(), blocks.size());
  return image;
}

uint32_t Pixel(const RasterImage& image, int x, int y) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * 4, 4);
  return v;
}

// Colour block: two 5-6-5 endpoints, then 2-bit indices; 0xE4 gives each row
// the indices 0, 1, 2, 3 from left to right.
void ColourBlock(std::vector<uint8_t>& out, uint16_t c0, uint16_t c1, uint8_t indexRow) {
  out.insert(out.end(), {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), indexRow,
                         indexRow, indexRow, indexRow});
}

// Interpolated alpha block whose pixel i uses index i mod 8.
void AlphaBlock(std::vector<uint8_t>& out, uint8_t a0, uint8_t a1) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(i % 8) << (3 * i);
  out.push_back(a0);
  out.push_back(a1);
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

struct DxtCase {
  const char* name;
  int kind;
  std::vector<uint8_t> block;
  uint32_t expected[16];  // A8R8G8B8, row by row
};

std::vector<DxtCase> Cases() {
  std::vector<DxtCase> cases;
  {
    // Red over blue: four colours, the two thirds truncated.
    DxtCase c{"DXT1 four colours", 1, {}, {}};
    ColourBlock(c.block, 0xF800, 0x001F, 0xE4);
    for (int y = 0; y < 4; ++y) {
      c.expected[y * 4 + 0] = 0xFFFF0000;
      c.expected[y * 4 + 1] = 0xFF0000FF;
      c.expected[y * 4 + 2] = 0xFFAA0055;
      c.expected[y * 4 + 3] = 0xFF5500AA;
    }
    cases.push_back(c);
  }
  {
    // First endpoint not above the second: midpoint and transparent black.
    DxtCase c{"DXT1 three colours and transparent", 1, {}, {}};
    ColourBlock(c.block, 0x001F, 0xF800, 0xE4);
    for (int y = 0; y < 4; ++y) {
      c.expected[y * 4 + 0] = 0xFF0000FF;
      c.expected[y * 4 + 1] = 0xFFFF0000;
      c.expected[y * 4 + 2] = 0xFF7F007F;
      c.expected[y * 4 + 3] = 0x00000000;
    }
    cases.push_back(c);
  }
  {
    // Widening replicates the top bits: 16 of 31 is 132, 32 of 63 is 130.
    DxtCase c{"DXT1 bit replication", 1, {}, {}};
    ColourBlock(c.block, 0x8410, 0x8410, 0x00);
    for (uint32_t& e : c.expected) e = 0xFF848284;
    cases.push_back(c);
  }
  {
    // Explicit alpha nibble i for pixel i; the colour block always has four
    // colours even though the first endpoint is the smaller.
    DxtCase c{"DXT3", 3, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, {}};
    ColourBlock(c.block, 0x001F, 0xF800, 0xE4);
    const uint32_t colours[4] = {0x0000FF, 0xFF0000, 0x5500AA, 0xAA0055};
    for (int i = 0; i < 16; ++i) c.expected[i] = (i * 17u) << 24 | colours[i % 4];
    cases.push_back(c);
  }
  {
    // Premultiplied: colour (66, 65, 66) under alpha 136 is (123, 121, 123).
    DxtCase c{"DXT2 un-premultiplied", 2, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, {}};
    ColourBlock(c.block, 0x4208, 0x4208, 0x00);
    for (uint32_t& e : c.expected) e = 0x887B797B;
    cases.push_back(c);
  }
  {
    DxtCase c{
        "DXT2 alpha 0 and colour above alpha", 2, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, {}};
    ColourBlock(c.block, 0xFFFF, 0xFFFF, 0x00);
    // Even pixels have alpha 0 (colour 0); odd ones alpha 17 under white,
    // which would exceed 255 and stays 255.
    for (int i = 0; i < 16; ++i) c.expected[i] = i % 2 ? 0x11FFFFFF : 0x00000000;
    cases.push_back(c);
  }
  {
    // Eight alpha levels: 255, 0, then sevenths.
    DxtCase c{"DXT5 eight levels", 5, {}, {}};
    AlphaBlock(c.block, 255, 0);
    ColourBlock(c.block, 0xFFFF, 0xFFFF, 0x00);
    const uint32_t levels[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int i = 0; i < 16; ++i) c.expected[i] = levels[i % 8] << 24 | 0xFFFFFF;
    cases.push_back(c);
  }
  {
    // Six levels plus 0 and 255 when the first is not above the second.
    DxtCase c{"DXT5 six levels", 5, {}, {}};
    AlphaBlock(c.block, 0, 255);
    ColourBlock(c.block, 0xF800, 0xF800, 0x00);
    const uint32_t levels[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 16; ++i) c.expected[i] = levels[i % 8] << 24 | 0xFF0000;
    cases.push_back(c);
  }
  {
    // Colour (132, 130, 132) under alpha 255 then 218, 182, ...
    DxtCase c{"DXT4 un-premultiplied", 4, {}, {}};
    AlphaBlock(c.block, 255, 0);
    ColourBlock(c.block, 0x8410, 0x8410, 0x00);
    const uint32_t levels[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int i = 0; i < 16; ++i) {
      uint32_t a = levels[i % 8];
      auto un = [a](uint32_t v) { return a == 0 ? 0u : std::min(255u, v * 255 / a); };
      c.expected[i] = a << 24 | un(132) << 16 | un(130) << 8 | un(132);
    }
    cases.push_back(c);
  }
  return cases;
}

TEST(DecompressRasterImage, DecodesBlocksByTheS3Rules) {
  for (const DxtCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    uint32_t before = tesra::core::LiveBlockCount();
    RasterImage image = Compressed(c.kind, 4, 4, c.block);
    ASSERT_EQ(0, DecompressRasterImage(&image));
    EXPECT_EQ(0u, image.format.compression);
    EXPECT_EQ(32, image.format.colorBits);
    EXPECT_EQ(0xFF000000u, image.format.alphaMask);
    EXPECT_EQ(16, image.pitch);
    EXPECT_EQ(0, image.mipmapCount);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(c.expected[i], Pixel(image, i % 4, i / 4)) << "pixel " << i;
    ReleaseRasterImage(&image);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

TEST(DecompressRasterImage, PartialBlocksAtTheEdgesAreCut) {
  // 5 x 3 pixels: two blocks side by side, the second cut to one column.
  std::vector<uint8_t> blocks;
  ColourBlock(blocks, 0xF800, 0x001F, 0xE4);
  ColourBlock(blocks, 0x07E0, 0x07E0, 0x00);
  RasterImage image = Compressed(1, 5, 3, blocks);
  ASSERT_EQ(0, DecompressRasterImage(&image));
  EXPECT_EQ(20, image.pitch);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0xFFFF0000u, Pixel(image, 0, y));
    EXPECT_EQ(0xFF5500AAu, Pixel(image, 3, y));
    EXPECT_EQ(0xFF00FF00u, Pixel(image, 4, y));
  }
  // Pixels are then reachable through the ordinary calls.
  int r, g, b, a;
  ASSERT_EQ(0, GetRasterPixel(&image, 4, 2, &r, &g, &b, &a));
  EXPECT_EQ(255, g);
  ReleaseRasterImage(&image);
}

TEST(DecompressRasterImage, PixelCallsDecompressFirst) {
  std::vector<uint8_t> blocks;
  ColourBlock(blocks, 0xF800, 0x001F, 0xE4);
  RasterImage image = Compressed(1, 4, 4, blocks);
  EXPECT_EQ(0xFF0000FFu, ReadPixelAsARGB(&image, 1, 0));
  EXPECT_EQ(0u, image.format.compression);
  ReleaseRasterImage(&image);
}

TEST(DecompressRasterImage, RefusesBadImagesAndKeepsThemOnMemoryFailure) {
  uint32_t before = tesra::core::LiveBlockCount();
  std::vector<uint8_t> blocks(16, 0);
  RasterImage image = Compressed(1, 4, 4, blocks);
  void* compressedPixels = image.pixels;
  tesra::core::SetHeapFailureCountdown(1);
  EXPECT_EQ(-1, DecompressRasterImage(&image));
  tesra::core::SetHeapFailureCountdown(0);
  EXPECT_EQ(compressedPixels, image.pixels);
  EXPECT_EQ(1u, image.format.compression);
  // Sizes below 1, unknown kinds, missing memory.
  image.width = 0;
  EXPECT_EQ(-1, DecompressRasterImage(&image));
  image.width = 4;
  image.height = -4;
  EXPECT_EQ(-1, DecompressRasterImage(&image));
  image.height = 4;
  image.format.compression = 6;
  EXPECT_EQ(-1, DecompressRasterImage(&image));
  image.format.compression = 1;
  RasterImage noPixels = image;
  noPixels.pixels = nullptr;
  EXPECT_EQ(-1, DecompressRasterImage(&noPixels));
  EXPECT_EQ(-1, DecompressRasterImage(nullptr));
  ReleaseRasterImage(&image);
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
  // A plain image is left alone.
  RasterImage plain;
  ASSERT_EQ(0, CreateXRGB8RasterImage(2, 2, &plain));
  void* plainPixels = plain.pixels;
  EXPECT_EQ(0, DecompressRasterImage(&plain));
  EXPECT_EQ(plainPixels, plain.pixels);
  ReleaseRasterImage(&plain);
}

}  // namespace
