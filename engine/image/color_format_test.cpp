// Colour format records: construction from masks, the standard formats and
// packing and unpacking single pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/tesra.h"

namespace {

// One row of the table: the masks passed in and the fields expected back. Widths and shifts are in
// the order red, green, blue, alpha.
struct MaskCase {
  const char* name;
  int bits;
  uint32_t red, green, blue, alpha;
  int widths[4], shifts[4];
  uint32_t spare;
  int spareShift, spareWidth;
};

TEST(CreateColorFormat, DerivesWidthsShiftsAndSpareBitsFromMasks) {
  const MaskCase cases[] = {
      {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0, {5, 6, 5, 0}, {11, 5, 0, 0}, 0, 0, 0},
      {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0, {5, 5, 5, 0}, {10, 5, 0, 0}, 0x8000, 15, 1},
      {"A4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, {4, 4, 4, 4}, {8, 4, 0, 12}, 0, 0, 0},
      {"X8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0xFF000000, 24, 8},
      {"R8G8B8", 24, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0, 0, 0},
      {"A2B10G10R10", 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, {10, 10, 10, 2}, {0, 10, 20, 30}, 0, 0, 0},
      {"X4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0, {4, 4, 4, 0}, {8, 4, 0, 0}, 0xF000, 12, 4},
      // A palette's masks describe 32-bit entries, whose top byte is spare.
      {"palette", 8, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0xFF000000, 24, 8},
      // Masks inside the byte: the pixel holds its channels.
      {"R3G3B2", 8, 0xE0, 0x1C, 0x03, 0, {3, 3, 2, 0}, {5, 2, 0, 0}, 0, 0, 0},
      {"A8R3G3B2", 16, 0xE0, 0x1C, 0x03, 0xFF00, {3, 3, 2, 8}, {5, 2, 0, 8}, 0, 0, 0},
      // Spare bits in two runs: the shift is the lowest, the width counts all.
      {"gaps", 16, 0x7800, 0x03E0, 0x000F, 0, {4, 5, 4, 0}, {11, 5, 0, 0}, 0x8410, 4, 3},
  };
  for (const MaskCase& c : cases) {
    // Names the table row in a failure message, since the rows share the same expectations.
    SCOPED_TRACE(c.name);
    ColorFormat f;
    // ASSERT rather than EXPECT: after a refusal the record would be uninitialised and the checks
    // below would read garbage.
    ASSERT_EQ(0, CreateColorFormat(&f, c.bits, c.red, c.green, c.blue, c.alpha));
    EXPECT_EQ(c.bits, f.colorBits);
    EXPECT_EQ(c.bits / 8, f.bytesPerPixel);
    EXPECT_EQ(c.widths[0], f.redWidth);
    EXPECT_EQ(c.widths[1], f.greenWidth);
    EXPECT_EQ(c.widths[2], f.blueWidth);
    EXPECT_EQ(c.widths[3], f.alphaWidth);
    EXPECT_EQ(c.shifts[0], f.redShift);
    EXPECT_EQ(c.shifts[1], f.greenShift);
    EXPECT_EQ(c.shifts[2], f.blueShift);
    EXPECT_EQ(c.shifts[3], f.alphaShift);
    EXPECT_EQ(c.spare, f.SpareBitsMask);
    EXPECT_EQ(c.spareShift, f.spareShift);
    EXPECT_EQ(c.spareWidth, f.spareWidth);
    EXPECT_EQ(0u, f.compression);
  }
}

// Covers the ways to be refused: a bit count that is not 8, 16, 24 or 32, a mask above the pixel's
// bits, and a null record.
TEST(CreateColorFormat, RefusesUnknownBitCountsAndMasksBeyondThePixel) {
  ColorFormat f;
  EXPECT_EQ(-1, CreateColorFormat(&f, 12, 0xF00, 0xF0, 0xF, 0));
  EXPECT_EQ(-1, CreateColorFormat(&f, 0, 0, 0, 0, 0));
  // The red mask 0xFF0000 lies above bit 15. The same masks with 8 bits would be accepted, as a
  // palette format.
  EXPECT_EQ(-1, CreateColorFormat(&f, 16, 0xFF0000, 0xFF00, 0xFF, 0));
  EXPECT_EQ(-1, CreateColorFormat(nullptr, 16, 0xF800, 0x07E0, 0x001F, 0));
}

// The five formats share their colour masks and differ in bit count, alpha mask and the spare bits
// that follow from them.
TEST(StandardFormats, MatchTheirTable) {
  struct Case {
    const char* name;
    void (*make)(ColorFormat*);
    int bits;
    uint32_t alpha, spare;
  } cases[] = {
      {"palette", CreatePaletteFormat, 8, 0, 0xFF000000},
      {"gray", CreateGrayFormat, 8, 0, 0xFF000000},
      {"full colour", CreateFullColorFormat, 24, 0, 0},
      {"XRGB8", CreateXRGB8Format, 32, 0, 0xFF000000},
      {"ARGB8", CreateARGB8Format, 32, 0xFF000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFormat f;
    // Filled with a nonzero pattern first, so that a field the maker leaves unwritten shows up,
    // compression above all.
    std::memset(&f, 0xAB, sizeof(f));
    c.make(&f);
    EXPECT_EQ(c.bits, f.colorBits);
    EXPECT_EQ(c.bits / 8, f.bytesPerPixel);
    EXPECT_EQ(0x00FF0000u, f.redMask);
    EXPECT_EQ(0x0000FF00u, f.greenMask);
    EXPECT_EQ(0x000000FFu, f.blueMask);
    EXPECT_EQ(c.alpha, f.alphaMask);
    EXPECT_EQ(c.spare, f.SpareBitsMask);
    EXPECT_EQ(0u, f.compression);
  }
  ColorFormat gray;
  CreateGrayFormat(&gray);
  // The gray palette is a ramp in which index and level are the same number, with alpha 0.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(i, gray.palette[i].red);
    EXPECT_EQ(i, gray.palette[i].green);
    EXPECT_EQ(i, gray.palette[i].blue);
    EXPECT_EQ(0, gray.palette[i].alpha);
  }
}

TEST(RecomputeSpareBitsMask, FollowsTheWidthsAgainstTheBitCount) {
  ColorFormat f;
  CreateColorFormat(&f, 16, 0x7C00, 0x03E0, 0x001F, 0);
  // Adding the top bit as alpha makes the widths add up: nothing is spare.
  f.alphaMask = 0x8000;
  // The width is what counts here: 5 + 5 + 5 + 1 equals the 16 bits, so the masks are not
  // consulted.
  f.alphaWidth = 1;
  f.alphaShift = 15;
  RecomputeSpareBitsMask(&f);
  EXPECT_EQ(0u, f.SpareBitsMask);
  // Back to 15 of 16 bits, so the spare bits come from the masks again and bit 15 returns.
  f.alphaMask = 0;
  f.alphaWidth = 0;
  RecomputeSpareBitsMask(&f);
  EXPECT_EQ(0x8000u, f.SpareBitsMask);
  EXPECT_EQ(15, f.spareShift);
  EXPECT_EQ(1, f.spareWidth);
}

// Channels are cut to their high bits, not rounded. For R3G3B2, 255 gives 7, 128 gives 4 and 64
// gives 1, which pack to 0xE0 + 0x10 + 0x01 = 0xF1. In 10 bits, 255 becomes 0x3FC and 1 becomes 4.
TEST(PackPixel, PacksEachChannelAtItsWidthPlusSpareBits) {
  struct Case {
    const char* name;
    int bits;
    uint32_t masks[4];
    int rgba[4];
    uint32_t expected;
  } cases[] = {
      {"A4R4G4B4", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {255, 128, 0, 255}, 0xFF80},
      {"R5G6B5 white", 16, {0xF800, 0x07E0, 0x001F, 0}, {255, 255, 255, 0}, 0xFFFF},
      {"X1R5G5B5 sets its spare bit", 16, {0x7C00, 0x03E0, 0x001F, 0}, {0, 0, 0, 0}, 0x8000},
      {"X8R8G8B8 alpha ignored", 32, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 0}, 0xFF010203},
      {"A8R8G8B8", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 0x04010203},
      {"only low bytes count", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {256 + 1, 2, 3, 4}, 0x04010203},
      {"R3G3B2", 8, {0xE0, 0x1C, 0x03, 0}, {255, 128, 64, 0}, 0xF1},
      {"10-bit channels",
       32,
       {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
       {255, 0, 1, 255},
       0xC0000000u | (0x3FCu << 20) | 0x4u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFormat f;
    ASSERT_EQ(0, CreateColorFormat(&f, c.bits, c.masks[0], c.masks[1], c.masks[2], c.masks[3]));
    EXPECT_EQ(c.expected, PackPixel(&f, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]));
  }
}

TEST(PackPixel, PaletteFormatsGiveTheNearestEntryLowestIndexOnTies) {
  ColorFormat f;
  CreatePaletteFormat(&f);
  // Everything is black except entries 7 and 9, both pure red; 3 is grey.
  f.palette[7] = PaletteEntry{0, 0, 250, 0};
  // The same colour as entry 7, to force a tie that the lower index has to win.
  f.palette[9] = PaletteEntry{0, 0, 250, 0};
  f.palette[3] = PaletteEntry{100, 100, 100, 0};
  // Squared distance 25 to the red entries, far below that of black or grey.
  EXPECT_EQ(7u, PackPixel(&f, 255, 0, 0, 0));
  // Grey is 10 * 10 + 10 * 10 = 200 away, black 30200.
  EXPECT_EQ(3u, PackPixel(&f, 90, 110, 100, 0));
  EXPECT_EQ(0u, PackPixel(&f, 0, 0, 0, 255));  // every other entry is black: the lowest wins
}

TEST(UnpackPixel, ScalesEachChannelToEightBits) {
  ColorFormat f565;
  CreateColorFormat(&f565, 16, 0xF800, 0x07E0, 0x001F, 0);
  // Starting at -1 tells an output that was written as 0 from one that was not written.
  int r = -1, g = -1, b = -1, a = -1;
  UnpackPixel(&f565, 0x001F, &r, &g, &b, &a);
  EXPECT_EQ(0, r);
  EXPECT_EQ(0, g);
  EXPECT_EQ(255, b);
  EXPECT_EQ(0, a);
  // 0x0843 holds red 1, green 2 and blue 3. Scaled and rounded down these are 255 / 31 = 8, 510 /
  // 63 = 8 and 765 / 31 = 24.
  UnpackPixel(&f565, 0x0843, &r, &g, &b, &a);
  EXPECT_EQ(8, r);
  EXPECT_EQ(8, g);
  EXPECT_EQ(24, b);
  ColorFormat f4444;
  CreateColorFormat(&f4444, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  // The hex digits are the channels in the order alpha 7, red 15, green 8, blue 1, giving 119,
  // 255, 136 and 17.
  UnpackPixel(&f4444, 0x7F81, &r, &g, &b, &a);
  EXPECT_EQ(255, r);
  EXPECT_EQ(8 * 255 / 15, g);
  EXPECT_EQ(1 * 255 / 15, b);
  EXPECT_EQ(7 * 255 / 15, a);
  ColorFormat f1555;
  CreateColorFormat(&f1555, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  // A one-bit channel has only two results, 0 and 255.
  UnpackPixel(&f1555, 0x8000, &r, &g, &b, &a);
  EXPECT_EQ(255, a);
}

}  // namespace
