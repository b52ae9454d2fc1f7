// ColorValues at both screen depths, the screen format they follow and the
// catalogue of device pixel formats.
#include <gtest/gtest.h>

#include <random>

#include "engine/graphics/screen_format.h"
#include "engine/tesra.h"

namespace {

using namespace tesra::graphics;

// Every test leaves the depth as a fresh process has it.
class ColorValues : public ::testing::Test {
 protected:
  // The depth is process-wide state, so a test that set it to 16 would otherwise change what the
  // next one packs.
  void TearDown() override { SetColorDepth(0); }
};

// One colour at one depth. The channels that go in, the packed value and the channels that come
// back are written out separately, because 16 bits lose the low bits of a channel.
struct PackCase {
  int depth;
  int r, g, b;
  ColorValue packed;
  int ur, ug, ub;
};

// At depth 16, (10, 10, 30) keeps 10 >> 3 = 1, 10 >> 2 = 2 and 30 >> 3 = 3, which gives 1 << 11 |
// 2 << 5 | 3 = 0x0843. Unpacking gives 1 * 255 / 31 = 8, 2 * 255 / 63 = 8 and 3 * 255 / 31 = 24.
TEST_F(ColorValues, PackAndUnpackAtEachDepth) {
  const PackCase cases[] = {
      {16, 10, 10, 30, 0x0843, 8, 8, 24},
      {16, 255, 255, 255, 0xFFFF, 255, 255, 255},
      {16, 0, 0, 0, 0x0000, 0, 0, 0},
      {16, 256, 0, 0, 0x0000, 0, 0, 0},
      {16, 300, 7, -1, 0x283F, 41, 4, 255},  // low bytes 44, 7, 255
      {32, 10, 10, 30, 0xFF0A0A1E, 10, 10, 30},
      {32, 0, 0, 0, 0xFF000000, 0, 0, 0},
      {32, 256, 0, 0, 0xFF000000, 0, 0, 0},
      {24, 1, 2, 3, 0xFF010203, 1, 2, 3},       // any depth but 16 packs as 32
      {0, 10, 10, 30, 0xFF0A0A1E, 10, 10, 30},  // before any depth is set
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "depth " << c.depth << " (" << c.r << ", " << c.g << ", " << c.b << ")");
    SetColorDepth(c.depth);
    EXPECT_EQ(c.packed, PackColor(c.r, c.g, c.b));
    // No channel unpacks to -1, so a result that was never written shows up as a failure.
    int r = -1, g = -1, b = -1;
    // The input is the expected constant rather than the result of PackColor, so an error in
    // packing cannot hide one in unpacking.
    EXPECT_EQ(0, UnpackColor(c.packed, &r, &g, &b));
    EXPECT_EQ(c.ur, r);
    EXPECT_EQ(c.ug, g);
    EXPECT_EQ(c.ub, b);
  }
}

TEST_F(ColorValues, SixteenBitChannelsUnpackToEvenSteps) {
  SetColorDepth(16);
  // Green runs through its 64 values once while the 5-bit red and blue run through their 32 values
  // twice.
  for (int v = 0; v < 64; ++v) {
    int r, g, b;
    UnpackColor(static_cast<ColorValue>((v & 31) << 11 | v << 5 | (v & 31)), &r, &g, &b);
    EXPECT_EQ((v & 31) * 255 / 31, r);
    EXPECT_EQ(v * 255 / 63, g);
    EXPECT_EQ((v & 31) * 255 / 31, b);
  }
  // The smallest steps as plain numbers, independent of the formula above: 255 / 31 rounds down to
  // 8 and 255 / 63 to 4.
  int r, g, b;
  UnpackColor(0x0800, &r, &g, &b);
  EXPECT_EQ(8, r);
  UnpackColor(0x0020, &r, &g, &b);
  EXPECT_EQ(4, g);
}

TEST_F(ColorValues, ThirtyTwoBitRoundTripIsExact) {
  SetColorDepth(32);
  // The fixed seed gives the same thousand colours on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 1000; ++i) {
    int r0 = int(rng() % 256), g0 = int(rng() % 256), b0 = int(rng() % 256);
    int r, g, b;
    UnpackColor(PackColor(r0, g0, b0), &r, &g, &b);
    ASSERT_EQ(r0, r);
    ASSERT_EQ(g0, g);
    ASSERT_EQ(b0, b);
  }
}

TEST_F(ColorValues, ScreenFormatFollowsTheDepthAlone) {
  SetColorDepth(16);
  const ColorFormat* f16 = ScreenColorFormat();
  ASSERT_NE(nullptr, f16);
  EXPECT_EQ(16, f16->colorBits);
  EXPECT_EQ(0xF800u, f16->redMask);
  EXPECT_EQ(0x07E0u, f16->greenMask);
  EXPECT_EQ(0x001Fu, f16->blueMask);
  EXPECT_EQ(0u, f16->SpareBitsMask);
  // The same pointer, not just equal masks: the screen format is the catalogue's own record.
  EXPECT_EQ(f16, ColorFormatForD3DFormat(D3DFMT_R5G6B5));
  for (int depth : {0, 24, 32}) {
    SetColorDepth(depth);
    const ColorFormat* f = ScreenColorFormat();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(32, f->colorBits);
    EXPECT_EQ(0x00FF0000u, f->redMask);
    EXPECT_EQ(0u, f->alphaMask);
    // The top byte counts as spare bits, not as alpha. That is why black packs to 0xFF000000
    // although PackColor passes an alpha of 0.
    EXPECT_EQ(0xFF000000u, f->SpareBitsMask);
  }
}

TEST(FormatCatalogue, HoldsOneRecordPerConvertibleDeviceFormat) {
  struct Case {
    int code, bits;
    uint32_t r, g, b, a;
  } cases[] = {
      {20, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
      {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      {22, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
      {23, 16, 0xF800, 0x07E0, 0x001F, 0},
      {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {27, 8, 0xE0, 0x1C, 0x03, 0},
      {29, 16, 0x00E0, 0x001C, 0x0003, 0xFF00},
      {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
      {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
      {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
      {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
      {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ColorFormat* f = ColorFormatForD3DFormat(c.code);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(f, ColorFormatForD3DFormat(c.code));  // the same record each time
    // Built from the masks alone, this gives the widths, shifts and spare bits that the
    // catalogue's record must have derived in the same way.
    ColorFormat expected;
    ASSERT_EQ(0, CreateColorFormat(&expected, c.bits, c.r, c.g, c.b, c.a));
    EXPECT_EQ(c.bits, f->colorBits);
    EXPECT_EQ(c.r, f->redMask);
    EXPECT_EQ(c.g, f->greenMask);
    EXPECT_EQ(c.b, f->blueMask);
    EXPECT_EQ(c.a, f->alphaMask);
    EXPECT_EQ(expected.redWidth, f->redWidth);
    EXPECT_EQ(expected.alphaShift, f->alphaShift);
    EXPECT_EQ(expected.SpareBitsMask, f->SpareBitsMask);
    EXPECT_EQ(0u, f->compression);
  }
  // Codes beside and between the listed ones, and a compressed format, have no record and must
  // give null rather than a neighbour's.
  for (int code : {0, 19, 28, 34, 36, 71, 80, -1, int(D3DFMT_DXT1)})
    EXPECT_EQ(nullptr, ColorFormatForD3DFormat(code)) << code;
}

// Codes 22 to 25 decide the depth themselves. For the others the current depth comes back
// unchanged: code 21 has 32 bits, yet with a current depth of 16 the answer stays 16.
TEST(FormatCatalogue, DesktopFormatsGiveTheWindowedDepth) {
  struct Case {
    int code, current, depth;
  } cases[] = {{22, 16, 32}, {23, 32, 16}, {24, 32, 16}, {25, 0, 16},
               {21, 16, 16}, {20, 32, 32}, {0, 16, 16},  {35, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.depth, ColorDepthForD3DFormat(c.code, c.current)) << c.code << " " << c.current;
}

TEST(ScreenSize, IsKeptUntilChanged) {
  EXPECT_EQ(0, ScreenWidth());
  EXPECT_EQ(0, ScreenHeight());
  SetScreenSize(800, 600);
  EXPECT_EQ(800, ScreenWidth());
  EXPECT_EQ(600, ScreenHeight());
  // Back to 0 by 0, so that the first two expectations also hold when the test is repeated in one
  // process.
  SetScreenSize(0, 0);
}

}  // namespace
