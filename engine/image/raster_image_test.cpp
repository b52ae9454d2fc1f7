// RasterImage records: creation, release, pixel access, clearing and
// mirroring, and their refusals of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
ColorFormat Format(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  EXPECT_EQ(0, CreateColorFormat(&f, bits, r, g, b, a));
  return f;
}

// The expected pitches are width times bytes per pixel, rounded up to 4: five 1-byte pixels take
// 8, three 2-byte pixels 6 and so 8, five 3-byte pixels 15 and so 16. The last two cases are
// already multiples of 4 and must not grow.
TEST(CreateRasterImage, RoundsThePitchUpToFourBytesAndOwnsZeroedPixels) {
  struct Case {
    int bits, width, pitch;
  } cases[] = {{8, 5, 8}, {16, 3, 8}, {24, 5, 16}, {32, 3, 12}, {24, 4, 12}};
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    // Packs both numbers into one label, so 24005 means 24 bits and width 5.
    SCOPED_TRACE(c.bits * 1000 + c.width);
    ColorFormat f = c.bits == 8 ? Format(8, 0xFF0000, 0xFF00, 0xFF, 0)
                                : Format(c.bits, c.bits == 16 ? 0xF800 : 0xFF0000,
                                         c.bits == 16 ? 0x07E0 : 0xFF00, c.bits == 16 ? 0x1F : 0xFF, 0);
    RasterImage image;
    ASSERT_EQ(0, CreateRasterImage(c.width, 3, &f, &image));
    EXPECT_EQ(c.pitch, image.pitch);
    EXPECT_EQ(c.width, image.width);
    EXPECT_EQ(3, image.height);
    EXPECT_EQ(0, image.mipmapCount);
    EXPECT_EQ(0, std::memcmp(&f, &image.format, sizeof(f)));
    const auto* bytes = static_cast<const uint8_t*>(image.pixels);
    // Runs over the full pitch, so the padding at the end of each row must be zero as well.
    for (int i = 0; i < c.pitch * 3; ++i) ASSERT_EQ(0, bytes[i]);
    // An image costs exactly one tracked block, its pixels.
    EXPECT_EQ(before + 1, tesra::core::LiveBlockCount());
    ReleaseRasterImage(&image);
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(0, image.width);
    EXPECT_EQ(0, image.format.colorBits);
  }
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
}

// The record starts uninitialised, so the null pixels after a refusal show that the call itself
// cleared it.
TEST(CreateRasterImage, RefusesBadInputAndMemoryFailureWithoutPixelsOrLeaks) {
  uint32_t before = tesra::core::LiveBlockCount();
  RasterImage image;
  ColorFormat argb;
  CreateARGB8Format(&argb);
  EXPECT_EQ(-1, CreateRasterImage(0, 4, &argb, &image));
  EXPECT_EQ(nullptr, image.pixels);
  EXPECT_EQ(-1, CreateRasterImage(4, -1, &argb, &image));
  EXPECT_EQ(-1, CreateRasterImage(4, 4, nullptr, &image));
  EXPECT_EQ(-1, CreateRasterImage(4, 4, &argb, nullptr));
  // One row would already take more than 0x7FFFFFFF bytes, so this is refused before any
  // allocation is tried.
  EXPECT_EQ(-1, CreateRasterImage(0x7FFFFFFF, 0x7FFFFFFF, &argb, &image));
  // Each bad format is a valid one with a single field changed, so nothing else can explain the
  // refusal.
  ColorFormat dxt = argb;
  dxt.compression = 1;
  EXPECT_EQ(-1, CreateRasterImage(4, 4, &dxt, &image));
  ColorFormat broken = argb;
  broken.bytesPerPixel = 7;
  EXPECT_EQ(-1, CreateRasterImage(4, 4, &broken, &image));
  // Good arguments with a failing heap reach the allocation itself, the one failure the earlier
  // calls cannot show.
  tesra::core::SetHeapFailureCountdown(1);
  EXPECT_EQ(-1, CreateXRGB8RasterImage(4, 4, &image));
  tesra::core::SetHeapFailureCountdown(0);
  EXPECT_EQ(nullptr, image.pixels);
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
  ReleaseRasterImage(&image);  // releasing an empty record is harmless
  ReleaseRasterImage(nullptr);
}

// Checks the two readers against each other on the same stored pixel. GetRasterPixel rescales a
// channel to 0..255 while ReadPixelAsARGB only shifts it: in R5G6B5 green 130 is stored as 32 of
// 63, which reads as 129 from the first and as 0x80 from the second.
TEST(RasterPixels, SetAndGetGoThroughPackingInEveryPixelSize) {
  struct Case {
    const char* name;
    int bits;
    // Masks and colours are both in the order red, green, blue, alpha.
    uint32_t masks[4];
    int in[4], out[4];
    uint32_t argb;  // ReadPixelAsARGB of the stored pixel
  } cases[] = {
      {"R5G6B5", 16, {0xF800, 0x07E0, 0x1F, 0}, {255, 130, 7, 9}, {255, 129, 0, 0}, 0x00F88000},
      {"A4R4G4B4", 16, {0x0F00, 0xF0, 0xF, 0xF000}, {255, 128, 0, 255}, {255, 136, 0, 255}, 0xF0F08000},
      {"R8G8B8", 24, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4}, {1, 2, 3, 0}, 0x00010203},
      {"A8R8G8B8", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0x04010203},
      {"A2R10G10B10", 32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, {255, 128, 0, 255}, {254, 127, 0, 255}, 0xC0FF8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFormat f = Format(c.bits, c.masks[0], c.masks[1], c.masks[2], c.masks[3]);
    RasterImage image;
    ASSERT_EQ(0, CreateRasterImage(3, 2, &f, &image));
    // This is the last pixel of a 3 x 2 image, so a wrong pitch or pixel size would miss it.
    ASSERT_EQ(0, SetRasterPixel(&image, 2, 1, c.in[0], c.in[1], c.in[2], c.in[3]));
    int r, g, b, a;
    ASSERT_EQ(0, GetRasterPixel(&image, 2, 1, &r, &g, &b, &a));
    EXPECT_EQ(c.out[0], r);
    EXPECT_EQ(c.out[1], g);
    EXPECT_EQ(c.out[2], b);
    EXPECT_EQ(c.out[3], a);
    EXPECT_EQ(c.argb, ReadPixelAsARGB(&image, 2, 1));
    // Neighbours stay untouched (the X1 spare bits would show up here).
    EXPECT_EQ(0u, ReadPixelAsARGB(&image, 1, 1));
    // These positions lie one step outside on the right, top, bottom and left in turn.
    EXPECT_EQ(-1, SetRasterPixel(&image, 3, 0, 0, 0, 0, 0));
    EXPECT_EQ(-1, SetRasterPixel(&image, 0, -1, 0, 0, 0, 0));
    EXPECT_EQ(-1, GetRasterPixel(&image, 0, 2, &r, &g, &b, &a));
    EXPECT_EQ(0xFFFFFFFFu, ReadPixelAsARGB(&image, -1, 0));
    ReleaseRasterImage(&image);
  }
  RasterImage empty{};
  // No pixels at all gives 0, while a position outside a real image gave 0xFFFFFFFF above.
  EXPECT_EQ(0u, ReadPixelAsARGB(&empty, 0, 0));
  EXPECT_EQ(-1, SetRasterPixel(&empty, 0, 0, 0, 0, 0, 0));
}

TEST(RasterPixels, PaletteImagesStoreNearestIndexAndReadTheEntry) {
  ColorFormat f;
  CreatePaletteFormat(&f);
  // Fields run blue, green, red and a fourth byte, so entry 5 is red 10, green 20, blue 30.
  f.palette[5] = PaletteEntry{30, 20, 10, 77};
  RasterImage image;
  ASSERT_EQ(0, CreateRasterImage(2, 2, &f, &image));
  // The colour (12, 19, 33) is not in the palette as such; entry 5 is the closest match, so its
  // index is what gets stored.
  ASSERT_EQ(0, SetRasterPixel(&image, 1, 0, 12, 19, 33, 0));
  EXPECT_EQ(5, static_cast<uint8_t*>(image.pixels)[1]);
  int r, g, b, a;
  ASSERT_EQ(0, GetRasterPixel(&image, 1, 0, &r, &g, &b, &a));
  EXPECT_EQ(10, r);
  EXPECT_EQ(20, g);
  EXPECT_EQ(30, b);
  EXPECT_EQ(0, a);  // the format has no alpha channel
  // The fourth byte, 77 or 0x4D, shows up here although GetRasterPixel reported alpha 0 for the
  // same pixel.
  EXPECT_EQ(0x4D0A141Eu, ReadPixelAsARGB(&image, 1, 0));
  ReleaseRasterImage(&image);
}

TEST(ClearRasterRect, ZeroesOnlyTheRectangleAndRefusesOneOutside) {
  RasterImage image;
  ASSERT_EQ(0, CreateXRGB8RasterImage(4, 3, &image));
  // Plain indexing works because rows of 4-byte pixels need no padding, so pixel (x, y) is px[y *
  // 4 + x].
  auto* px = static_cast<uint32_t*>(image.pixels);
  for (int i = 0; i < 12; ++i) px[i] = 0x01010101u * (i + 1);
  // The rectangle covers indexes 5, 6, 9 and 10; the other eight values must survive.
  ASSERT_EQ(0, ClearRasterRect(&image, 1, 1, 2, 2));
  const uint32_t expected[12] = {0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505, 0, 0,
                                 0x08080808, 0x09090909, 0,          0,          0x0C0C0C0C};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(expected[i], px[i]) << i;
  EXPECT_EQ(-1, ClearRasterRect(&image, 3, 0, 2, 1));
  EXPECT_EQ(-1, ClearRasterRect(&image, -1, 0, 1, 1));
  EXPECT_EQ(-1, ClearRasterRect(&image, 0, 0, 1, -1));
  // 2 + 0x7FFFFFFF would wrap around in an int and could pass as being inside.
  EXPECT_EQ(-1, ClearRasterRect(&image, 0, 2, 1, 0x7FFFFFFF));
  EXPECT_EQ(-1, ClearRasterRect(nullptr, 0, 0, 1, 1));
  // Pixel (3, 0) lies inside the image and inside the first refused rectangle, so its old value
  // shows that a refusal does not clear the part that fits.
  EXPECT_EQ(0x04040404u, px[3]);
  ReleaseRasterImage(&image);
}

// The odd width of 3 also covers a middle pixel that has to stay in place.
TEST(MirrorRasterImage, ReversesRowsInEveryPixelSize) {
  for (int bytes = 1; bytes <= 4; ++bytes) {
    SCOPED_TRACE(bytes);
    ColorFormat f = bytes == 1   ? Format(8, 0xFF0000, 0xFF00, 0xFF, 0)
                    : bytes == 2 ? Format(16, 0xF800, 0x07E0, 0x1F, 0)
                    : bytes == 3 ? Format(24, 0xFF0000, 0xFF00, 0xFF, 0)
                                 : Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    RasterImage image;
    ASSERT_EQ(0, CreateRasterImage(3, 2, &f, &image));
    auto* base = static_cast<uint8_t*>(image.pixels);
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < 3 * bytes; ++i)
        base[y * image.pitch + i] = static_cast<uint8_t>(y * 64 + i);
    ASSERT_EQ(0, MirrorRasterImage(&image));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int k = 0; k < bytes; ++k)
          EXPECT_EQ(y * 64 + (2 - x) * bytes + k, base[y * image.pitch + x * bytes + k]);
    ReleaseRasterImage(&image);
  }
  RasterImage empty{};
  EXPECT_EQ(-1, MirrorRasterImage(&empty));
}

}  // namespace
