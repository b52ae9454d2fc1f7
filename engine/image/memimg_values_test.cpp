// Known results of the software renderer: the blend equations at chosen
// values, mirroring, clipping, turning and the edges of quads and outlines,
// and bad input that must draw nothing outside the destination.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/image/memimg.h"

namespace tesra::image {
namespace {

struct Image {
  MEMIMG m{};
  Image(int w, int h, int type, int palette = 0, int alpha = 0) {
    EXPECT_EQ(0, CreateMemImg(&m, w, h, -1, type, palette, alpha, 0, nullptr));
    if (m.pixels) memset(m.pixels, 0, static_cast<size_t>(m.base->pitch) * h);
  }
  ~Image() { ReleaseMemImg(&m); }
  // Reads one pixel raw, at the size its base describes: 2 bytes for colour type 0 without alpha,
  // else 1 with a palette, else 4. Because v starts at 0 and the low bytes come first in memory, a
  // 16-bit pixel returns as 0x0000 to 0xFFFF. Coordinates are not checked and must lie inside the
  // image.
  uint32_t At(int x, int y) const {
    const int bytes = m.base->colorType == 0 && !m.base->alphaFlag ? 2 : (m.base->paletteFlag ? 1 : 4);
    uint32_t v = 0;
    memcpy(&v, m.pixels + static_cast<size_t>(y) * m.base->pitch + static_cast<size_t>(x) * bytes,
           static_cast<size_t>(bytes));
    return v;
  }
  // Stores the low bytes of v as they are, past blending, brightness and draw area. The size rule
  // must stay the same as in At, or values would not read back as written.
  void Set(int x, int y, uint32_t v) {
    const int bytes = m.base->colorType == 0 && !m.base->alphaFlag ? 2 : (m.base->paletteFlag ? 1 : 4);
    memcpy(m.pixels + static_cast<size_t>(y) * m.base->pitch + static_cast<size_t>(x) * bytes, &v,
           static_cast<size_t>(bytes));
  }
  // Copies whole rows by pitch, so a stray write into row padding shows in a comparison too.
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(m.pixels, m.pixels + static_cast<size_t>(m.base->pitch) * m.height);
  }
};

// The draw state the tests draw under.
MemImgDrawState testState;

// Gives each test fresh tables and a default draw state. The renderer is handed the address of
// testState once, so the tests change its fields directly and the next draw follows them. It has
// to be a namespace-scope object, as the pointer outlives the test that set it.
class MemImgValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemImgTables();
    testState = DefaultMemImgDrawState();
    UseMemImgDrawState(&testState);
  }
  void TearDown() override { InitializeMemImgTables(); }
  static void Mode(int mode, int param) {
    testState.blendMode = mode;
    testState.blendParam = param;
  }
  static void Bright(int r, int g, int b) {
    testState.brightRed = r;
    testState.brightGreen = g;
    testState.brightBlue = b;
  }
};

TEST_F(MemImgValuesTest, Add16OfWhiteSaturatesAndAddOfZeroKeeps) {
  // 5-6-5 colours chosen for their carries: lowest bits alone (0x0001, 0x0820), top bits alone
  // (0x8410), all but the top bits (0x7BEF), and full fields beside empty ones (0xF81F, 0x07E0). A
  // carry that leaks from one field into the next would spoil at least one result.
  const uint32_t destinations[] = {0x0000, 0x0001, 0x0820, 0x8410, 0x7BEF,
                                   0xF81F, 0x07E0, 0xFFFF, 0x1234};
  Mode(2, 255);
  for (uint32_t d : destinations) {
    Image dest(2, 1, 0), white(1, 1, 0), zero(1, 1, 0);
    dest.Set(0, 0, d);
    dest.Set(1, 0, d);
    white.Set(0, 0, 0xFFFF);
    DrawMemImg(&dest.m, &white.m, 0, 0, 0, nullptr);
    DrawMemImg(&dest.m, &zero.m, 1, 0, 0, nullptr);
    EXPECT_EQ(0xFFFFu, dest.At(0, 0)) << std::hex << d;
    EXPECT_EQ(d, dest.At(1, 0)) << std::hex << d;
    // Fills obey the blend mode as well: pixel 1 still holds d here, and adding white must
    // saturate it just as the image draw did to pixel 0.
    FillMemImgRect(&dest.m, nullptr, 0xFFFF);
    EXPECT_EQ(0xFFFFu, dest.At(1, 0)) << std::hex << d;
  }
}

TEST_F(MemImgValuesTest, BlendEquationsAtKnownValues) {
  struct Row {
    int depth, mode, param;
    uint32_t source, dest, want;
  };
  // Results are cut off, not rounded. Mode 1 at 128 takes 200, 100 and 60 to 100, 50 and 30, and
  // 16-bit white to 31 x 128 >> 8 = 15 and 63 x 128 >> 8 = 31, which is 0x7BEF. The inverse row
  // ends at 199, not 200, as 100 + (100 x 255 >> 8) does.
  const Row rows[] = {
      // 16-bit plain draw, alpha 128: halves of both, whole pixel.
      {16, 1, 128, 0xFFFF, 0x0000, 0x7BEF},
      {16, 1, 255, 0x1234, 0xFFFF, 0x1234},
      {16, 1, 0, 0x1234, 0xFFFF, 0xFFFF},
      // 16-bit subtract: the low green bit always comes out 0 and the low
      // red bit says that the green field did not go below 0.
      {16, 3, 255, 0x0000, 0xFFFF, 0xFFDF},
      {16, 3, 255, 0xFFFF, 0xFFFF, 0x0800},
      {16, 3, 255, 0x0020, 0x0000, 0x0800},
      {16, 4, 255, 0xFFFF, 0x8410, 0x7BEF},
      {32, 1, 128, 0xFFC8643C, 0xFF000000, 0xFF64321E},
      {32, 2, 255, 0xFF808080, 0xFF808080, 0xFFFFFFFF},
      {32, 3, 255, 0xFF808080, 0xFF404040, 0xFF000000},
      {32, 4, 0, 0xFF808080, 0xFF808080, 0xFF404040},
      // Inverse: target 255 - 55 = 200 from 100 at full strength.
      {32, 10, 255, 0xFF373737, 0xFF646464, 0xFFC7C7C7},
      {32, 11, 255, 0xFF808080, 0xFF808080, 0xFF404040},
  };
  for (const Row& r : rows) {
    // Both images get the same type, because a draw between different depths does nothing and
    // would leave r.dest in place.
    const int type = r.depth == 16 ? 0 : 1;
    Image dest(1, 1, type), source(1, 1, type);
    dest.Set(0, 0, r.dest);
    source.Set(0, 0, r.source);
    Mode(r.mode, r.param);
    DrawMemImg(&dest.m, &source.m, 0, 0, 0, nullptr);
    EXPECT_EQ(r.want, dest.At(0, 0))
        << "mode " << r.mode << " p " << r.param << std::hex << " src " << r.source;
  }
}

TEST_F(MemImgValuesTest, ModesWithoutSoftwareFormDrawNothing) {
  // Tries a straight draw, a turned draw and a fill in each mode. The destination starts at 0 and
  // the colours are white, so a draw that went through would show.
  for (int mode : {5, 6, 7, 8, 9, 12, 13, 14, -1}) {
    Image dest(2, 2, 1), source(2, 2, 1);
    ClearMemImg(&source.m, nullptr, 0xFFFFFFFF);
    Mode(mode, 255);
    DrawMemImg(&dest.m, &source.m, 0, 0, 0, nullptr);
    DrawMemImgRotated(&dest.m, &source.m, 1, 1, 1.0, 0.5, 0, 0, nullptr);
    FillMemImgRect(&dest.m, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(0u, dest.At(0, 0)) << mode;
    EXPECT_EQ(0u, dest.At(1, 1)) << mode;
  }
}

TEST_F(MemImgValuesTest, Alpha128OverBlackHalvesEachChannel) {
  Image dest(1, 1, 1), source(1, 1, 1, 0, 1);
  dest.Set(0, 0, 0xFF000000);
  source.Set(0, 0, 0x80FF7F01);
  DrawMemImg(&dest.m, &source.m, 0, 0, 1, nullptr);
  // Written out by channel: 255 gives 127, 127 gives 63 and 1 gives 0, so the pixel is 0xFF7F3F00.
  // The black destination adds nothing.
  EXPECT_EQ(0xFF000000u | (255 * 128 >> 8) << 16 | (127 * 128 >> 8) << 8 | (1 * 128 >> 8), dest.At(0, 0));
  // Alpha 255 copies, alpha 0 skips, transparency off ignores alpha.
  source.Set(0, 0, 0x00123456);
  DrawMemImg(&dest.m, &source.m, 0, 0, 1, nullptr);
  EXPECT_EQ(0xFF7F3F00u, dest.At(0, 0));
  DrawMemImg(&dest.m, &source.m, 0, 0, 0, nullptr);
  // The source's top byte is 0, yet the stored pixel has 0xFF there: a draw to a 32-bit image
  // without alpha sets the top byte itself.
  EXPECT_EQ(0xFF123456u, dest.At(0, 0));
}

TEST_F(MemImgValuesTest, BrightnessScalesFillsByShiftAndImagesByTable) {
  Image dest(2, 1, 1), white(1, 1, 1);
  Bright(128, 128, 128);
  FillMemImgRect(&dest.m, nullptr, 0xFFFFFFFF);
  // The same brightness of 128 gives 127 here, 255 x 128 >> 8, but 128 for the image drawn below.
  // The two paths differ by one on purpose, so neither expectation may be copied to the other.
  EXPECT_EQ(0xFF7F7F7Fu, dest.At(0, 0));
  white.Set(0, 0, 0xFFFFFFFF);
  Bright(128, 64, 0);
  DrawMemImg(&dest.m, &white.m, 1, 0, 0, nullptr);
  EXPECT_EQ(0xFF804000u, dest.At(1, 0));
  Image dest16(1, 1, 0);
  Bright(128, 128, 128);
  FillMemImgRect(&dest16.m, nullptr, 0xFFFF);
  // 31 x 128 >> 8 = 15 for red and blue, and 63 x 128 >> 8 = 31 for the six-bit green.
  EXPECT_EQ(static_cast<uint32_t>(15 << 11 | 31 << 5 | 15), dest16.At(0, 0));
}

TEST_F(MemImgValuesTest, ColourKeyComparesSixteenOrAllThirtyTwoBits) {
  Image dest16(2, 1, 0), src16(2, 1, 0);
  src16.m.base->transparentColor = 0xABCDF81F;  // only the low 16 bits count
  src16.Set(0, 0, 0xF81F);
  src16.Set(1, 0, 0x1234);
  DrawMemImg(&dest16.m, &src16.m, 0, 0, 1, nullptr);
  EXPECT_EQ(0u, dest16.At(0, 0));
  EXPECT_EQ(0x1234u, dest16.At(1, 0));

  Image dest32(2, 1, 1), src32(2, 1, 1);
  src32.m.base->transparentColor = 0xFFFF00FF;
  src32.Set(0, 0, 0xFFFF00FF);
  src32.Set(1, 0, 0x00FF00FF);  // same colour, other top byte: drawn
  DrawMemImg(&dest32.m, &src32.m, 0, 0, 1, nullptr);
  EXPECT_EQ(0u, dest32.At(0, 0));
  // The result equals the key itself, since the top byte is set to 0xFF only after the comparison
  // with the raw source pixel.
  EXPECT_EQ(0xFFFF00FFu, dest32.At(1, 0));
}

TEST_F(MemImgValuesTest, MismatchedImagesDrawNothing) {
  Image dest16(4, 4, 0), src32(4, 4, 1), destAlpha(4, 4, 1, 0, 1), destPalette(4, 4, 1, 1, 0);
  ClearMemImg(&src32.m, nullptr, 0xFFFFFFFF);
  // Corners go top left, top right, bottom left, bottom right: row by row, not around the edge.
  const MemImgPoint quad[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  for (MEMIMG* dest : {&dest16.m, &destAlpha.m, &destPalette.m}) {
    // The snapshot covers all four rows with their padding, so that a write in the wrong pixel
    // size is noticed wherever it lands.
    const std::vector<uint8_t> before(dest->pixels, dest->pixels + dest->base->pitch * 4);
    DrawMemImg(dest, &src32.m, 0, 0, 0, nullptr);
    DrawMemImgStretched(dest, &src32.m, 0, 0, 3, 3, 0, nullptr);
    DrawMemImgRotated(dest, &src32.m, 2, 2, 1.0, 1.0, 0, 0, nullptr);
    DrawMemImgQuad(dest, &src32.m, quad, 0, nullptr);
    EXPECT_EQ(before, std::vector<uint8_t>(dest->pixels, dest->pixels + dest->base->pitch * 4));
  }
  const std::vector<uint8_t> before = destAlpha.Bytes();
  FillMemImgRect(&destAlpha.m, nullptr, 0xFFFFFFFF);
  EXPECT_EQ(before, destAlpha.Bytes());
}

TEST_F(MemImgValuesTest, StretchGivenBackwardsMirrors) {
  // Each source pixel names its place: the low digit is x and the next is the row, so a result
  // tells which pixel was fetched.
  Image dest(3, 2, 1), source(3, 2, 1);
  for (int x = 0; x < 3; ++x) {
    source.Set(x, 0, 0xFF000000u + x);
    source.Set(x, 1, 0xFF000010u + x);
  }
  DrawMemImgStretched(&dest.m, &source.m, 3, 0, 0, 2, 0, nullptr);
  EXPECT_EQ(0xFF000002u, dest.At(0, 0));
  EXPECT_EQ(0xFF000001u, dest.At(1, 0));
  EXPECT_EQ(0xFF000000u, dest.At(2, 0));
  DrawMemImgStretched(&dest.m, &source.m, 0, 2, 3, 0, 0, nullptr);
  EXPECT_EQ(0xFF000010u, dest.At(0, 0));
  EXPECT_EQ(0xFF000000u, dest.At(0, 1));
  // Doubling repeats every pixel twice.
  Image wide(6, 1, 1);
  // Two source rows are squeezed into one here, and the one kept is row 0.
  DrawMemImgStretched(&wide.m, &source.m, 0, 0, 6, 1, 0, nullptr);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(0xFF000000u + x / 2, wide.At(x, 0)) << x;
}

TEST_F(MemImgValuesTest, DrawAreaAndDestinationClip) {
  Image dest(4, 4, 1), source(3, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      source.Set(x, y, 0xFF000000u + static_cast<uint32_t>(y * 3 + x + 1));
  DrawMemImg(&dest.m, &source.m, -1, -1, 0, nullptr);  // bottom-right 2 x 2 lands at (0, 0)
  EXPECT_EQ(0xFF000005u, dest.At(0, 0));
  EXPECT_EQ(0xFF000009u, dest.At(1, 1));
  EXPECT_EQ(0u, dest.At(2, 0));
  // Left, top, right, bottom, with right and bottom outside the area. Only column 2 is open, and
  // the bottom of 100 is cut to the image: (2, 3) gets source pixel (1, 2), numbered 2 x 3 + 1 + 1
  // = 8.
  testState.drawArea = MemImgRect{2, 2, 3, 100};
  DrawMemImg(&dest.m, &source.m, 1, 1, 0, nullptr);
  EXPECT_EQ(0xFF000005u, dest.At(2, 2));
  EXPECT_EQ(0xFF000008u, dest.At(2, 3));
  EXPECT_EQ(0u, dest.At(3, 3));
  EXPECT_EQ(0xFF000009u, dest.At(1, 1));                  // outside the area: unchanged
  testState.drawArea = MemImgRect{1, 1, 1, 4};          // empty
  FillMemImgRect(&dest.m, nullptr, 0xFFFFFFFF);
  // An empty area must mean that nothing is drawn; taken as "no limit", it would have let the fill
  // reach this pixel.
  EXPECT_EQ(0u, dest.At(3, 3));
}

TEST_F(MemImgValuesTest, RotationTurnsClockwiseAboutTheCentre) {
  Image dest(6, 6, 1), source(2, 2, 1);
  source.Set(0, 0, 0xFF00000A);
  source.Set(1, 0, 0xFF00000B);
  source.Set(0, 1, 0xFF00000C);
  source.Set(1, 1, 0xFF00000D);
  DrawMemImgRotated(&dest.m, &source.m, 3, 3, 1.0, 0.0, 0, 0, nullptr);
  EXPECT_EQ(0xFF00000Au, dest.At(2, 2));
  EXPECT_EQ(0xFF00000Du, dest.At(3, 3));
  ClearMemImg(&dest.m, nullptr, 0);
  // The turn is about pixel (3, 3) itself: an offset (x, y) from it goes to (-y, x). The top-left
  // pixel at (-1, -1) goes to (1, -1), which is (4, 2), and the one at (0, 0) stays. The covered
  // square therefore moves one column to the right.
  DrawMemImgRotated(&dest.m, &source.m, 3, 3, 1.0, 1.5707963267948966, 0, 0, nullptr);
  EXPECT_EQ(0xFF00000Cu, dest.At(3, 2));  // top-left corner went to the top-right
  EXPECT_EQ(0xFF00000Au, dest.At(4, 2));
  EXPECT_EQ(0xFF00000Du, dest.At(3, 3));
  EXPECT_EQ(0xFF00000Bu, dest.At(4, 3));
  int drawn = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) drawn += dest.At(x, y) != 0;
  // Counting catches holes and stray pixels that the four checks above would miss. It works
  // because no source pixel is 0 and the image was cleared first.
  EXPECT_EQ(4, drawn);
  // Scale 2 at angle 0 covers 4 x 4.
  ClearMemImg(&dest.m, nullptr, 0);
  DrawMemImgRotated(&dest.m, &source.m, 3, 3, 2.0, 0.0, 0, 0, nullptr);
  drawn = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) drawn += dest.At(x, y) != 0;
  EXPECT_EQ(16, drawn);
}

TEST_F(MemImgValuesTest, QuadCoversEachPixelOnce) {
  Image dest(8, 8, 1), source(4, 4, 1);
  ClearMemImg(&source.m, nullptr, 0xFF000001);
  // Adding makes coverage countable: a pixel drawn twice, say along a diagonal shared by two
  // triangles, would read 2 instead of 1.
  Mode(2, 255);
  const MemImgPoint quad[4] = {{2, 1}, {6, 1}, {2, 5}, {6, 5}};
  DrawMemImgQuad(&dest.m, &source.m, quad, 0, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
      EXPECT_EQ(inside ? 0xFF000001u : 0u, dest.At(x, y)) << x << "," << y;
    }
  // A mirrored turn by 0 is the image reversed left to right.
  Mode(0, 255);
  for (int x = 0; x < 4; ++x) source.Set(x, 0, 0xFF000010u + x);
  ClearMemImg(&dest.m, nullptr, 0);
  DrawMemImgRotated(&dest.m, &source.m, 4, 4, 1.0, 0.0, 0, 1, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(0xFF000013u - x, dest.At(2 + x, 2)) << x;
}

TEST_F(MemImgValuesTest, OutlineFromFourLinesMeetsWithoutOverlap) {
  Image dest(8, 8, 1);
  Mode(2, 255);
  const int l = 1, t = 2, r = 6, b = 7;
  // A line leaves out its end point. The top edge takes both upper corners, the sides start one
  // row lower and take the lower ones, and the bottom edge fits between: 5 + 4 + 4 + 3 = 16
  // pixels, the whole border of a 5 x 5 box. In add mode an overlap would read 2.
  const MemImgLine edges[4] = {{l, t, r, t, 0xFF000001},
                               {r - 1, t + 1, r - 1, b, 0xFF000001},
                               {l, t + 1, l, b, 0xFF000001},
                               {l + 1, b - 1, r - 1, b - 1, 0xFF000001}};
  DrawMemImgLines(&dest.m, edges, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inBox = x >= l && x < r && y >= t && y < b;
      const bool border = inBox && (x == l || x == r - 1 || y == t || y == b - 1);
      EXPECT_EQ(border ? 0xFF000001u : 0u, dest.At(x, y)) << x << "," << y;
    }
  // A diagonal steps one pixel per row.
  ClearMemImg(&dest.m, nullptr, 0);
  const MemImgLine diagonal{0, 0, 8, 8, 0xFF000001};
  DrawMemImgLines(&dest.m, &diagonal, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0xFF000001u, dest.At(i, i));
}

TEST_F(MemImgValuesTest, BlendImageWeightsTheSource) {
  // The blend image is one pixel narrower than the source, so that the third column has no level
  // at all.
  Image dest(3, 1, 1), source(3, 1, 1), blend(2, 1, 2);
  ClearMemImg(&source.m, nullptr, 0xFFC8C8C8);
  ClearMemImg(&dest.m, nullptr, 0xFF000000);
  blend.Set(0, 0, 128);
  blend.Set(1, 0, 0);
  // Border 128 over the full range makes the factor equal to the level.
  SetBlendImageParams(128, 255);
  DrawMemImg(&dest.m, &source.m, 0, 0, 0, &blend.m);
  EXPECT_EQ(0xFF646464u, dest.At(0, 0));  // 200 x 128 >> 8
  EXPECT_EQ(0xFF000000u, dest.At(1, 0));  // level 0
  EXPECT_EQ(0xFF000000u, dest.At(2, 0));  // beyond the blend image
  // Border 0 lets every level through fully.
  SetBlendImageParams(0, 255);
  DrawMemImg(&dest.m, &source.m, 0, 0, 0, &blend.m);
  EXPECT_EQ(0xFFC8C8C8u, dest.At(1, 0));
}

// Bad input: nothing crashes and nothing outside the destination changes
// (the destination is a view inside a larger image filled with a pattern).
TEST_F(MemImgValuesTest, BadInputDrawsNothingOutsideTheDestination) {
  for (int type = 0; type < 2; ++type) {
    Image parent(12, 12, type);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) parent.Set(x, y, type ? 0xFF5A5A5A : 0x5A5A);
    // The view covers pixels 2 to 9 of the parent in both directions and shares its memory, which
    // leaves a two-pixel frame to show any write past an edge.
    MEMIMG dest{};
    ASSERT_EQ(0, DeriveMemImg(&dest, &parent.m, 2, 2, 8, 8));
    Image source(5, 3, type), empty(0, 0, type), thin(1, 0, type);
    ClearMemImg(&source.m, nullptr, 0xFFFFFFFF);
    MEMIMG zeroed{};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
      Mode(mode, 200);
      // Uneven brightness and a parameter below 255 keep the draws off any shortcut for plain
      // full-strength copies.
      Bright(255, 100, 7);
      DrawMemImg(&dest, &source.m, INT_MIN, INT_MAX, 1, nullptr);
      DrawMemImg(&dest, &source.m, INT_MAX, INT_MIN, 1, nullptr);
      DrawMemImg(&dest, &empty.m, 0, 0, 1, nullptr);
      DrawMemImg(&dest, &thin.m, 0, 0, 1, nullptr);
      DrawMemImg(&dest, &zeroed, 0, 0, 1, nullptr);
      DrawMemImg(&zeroed, &source.m, 0, 0, 1, nullptr);
      DrawMemImg(nullptr, nullptr, 0, 0, 1, nullptr);
      DrawMemImg(&dest, &source.m, 0, 0, 1, &zeroed);
      DrawMemImgStretched(&dest, &source.m, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1, nullptr);
      DrawMemImgStretched(&dest, &source.m, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1, &source.m);
      DrawMemImgStretched(&dest, &source.m, 3, 3, 3, 9, 1, nullptr);
      DrawMemImgStretched(&dest, &empty.m, 0, 0, 9, 9, 1, nullptr);
      // Includes values around the limit of a float: 3e38 still fits, 1e39 does not, so a
      // narrowing to float is tried as well as NaN and infinity.
      for (double scale : {1e30, 1e-30, -1e30, 0.0, nan, inf, -inf, 1e-6, 3e38, 1e39})
        for (double angle : {0.0, 1e30, -1e30, nan, inf, 7.0, 1e9, 1e39, -1e300})
          for (int mirror : {0, 1}) {
            DrawMemImgRotated(&dest, &source.m, 4, 4, scale, angle, 1, mirror, nullptr);
            DrawMemImgRotated(&dest, &source.m, INT_MIN, INT_MAX, scale, angle, 1, mirror, &source.m);
          }
      DrawMemImgRotated(&dest, &empty.m, 4, 4, 1.0, 0.0, 1, 0, nullptr);
      const float big = 3e38f;
      // Each coordinate is finite, but big - (-big) overflows a float to infinity, so edge
      // differences go bad although the corners pass a finiteness check.
      const MemImgVertex huge[3] = {{-big, -big, 0, 0}, {big, 0, 1e30f, 0}, {0, big, 0, -1e30f}};
      DrawMemImgTriangle(&dest, &source.m, huge[0], huge[1], huge[2], 1, nullptr);
      const MemImgVertex bad[3] = {{fnan, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, fnan}};
      DrawMemImgTriangle(&dest, &source.m, bad[0], bad[1], bad[2], 1, nullptr);
      // Three corners on one line: the area is 0, which a division by it would have to survive.
      const MemImgVertex flat[3] = {{0, 0, 0, 0}, {5, 5, 1, 1}, {10, 10, 2, 2}};
      DrawMemImgTriangle(&dest, &source.m, flat[0], flat[1], flat[2], 1, nullptr);
      const MemImgPoint wild[4] = {{-big, big}, {big, big}, {-big, -big}, {big, -big}};
      DrawMemImgQuad(&dest, &source.m, wild, 1, nullptr);
      DrawMemImgQuad(&dest, &source.m, nullptr, 1, nullptr);
      const MemImgRect reversed{9, 9, -3, -3};
      // The width, INT_MAX - INT_MIN, does not fit an int, so the rectangle has to be clipped
      // before its size is taken.
      const MemImgRect far{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
      FillMemImgRect(&dest, &reversed, 0xFFFFFFFF);
      FillMemImgRect(&dest, &far, 0x12345678);
      FillMemImgRect(nullptr, nullptr, 0);
      const MemImgLine lines[3] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFFFF},
                                   {INT_MAX, 3, INT_MIN, 4, 0xFFFFFFFF},
                                   {5, INT_MIN, 5, INT_MAX, 0xFFFFFFFF}};
      DrawMemImgLines(&dest, lines, 3);
      DrawMemImgLines(&dest, nullptr, 3);
      DrawMemImgLines(&dest, lines, -1);
    }
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        // Inside the view any result is accepted, because some of these calls may rightly draw
        // there; only the frame must keep its pattern.
        if (x >= 2 && x < 10 && y >= 2 && y < 10) continue;
        ASSERT_EQ(type ? 0xFF5A5A5Au : 0x5A5Au, parent.At(x, y))
            << "type " << type << " at " << x << "," << y;
      }
    // The view is a bare MEMIMG without a destructor, so it is released by hand, before its parent
    // goes at the end of the loop body.
    ReleaseMemImg(&dest);
  }
}

}  // namespace
}  // namespace tesra::image
