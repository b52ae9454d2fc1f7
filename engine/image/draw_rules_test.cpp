// The drawing rules both render paths share: which blend modes draw at
// which parameter, and the bands of an outline, each pixel of the outline
// once and nothing else.
#include "engine/image/draw_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace tesra::image {
namespace {

// Checks the blend mode predicates against a table of expected answers, and the outline bands
// against a brute-force pixel count. Each table loop runs under SCOPED_TRACE, so a failure names
// its mode or shape. For the shapes, the output of OutlineBands goes through Coverage, and the
// counts are compared with a map built directly from the definition of an outline. The far-corner
// test compares single edges instead, because its rectangle has far too many pixels to visit.
TEST(BlendModeRules, WhichModesDrawAndWhatTheParameterDoes) {
  struct Case {
    int mode;
    bool drawsAt0, drawsAt1, weighs, copiesAt255, copiesAt254;
  };
  const Case cases[] = {
      {kBlendModeNone, true, true, false, true, true},
      {kBlendModeAlpha, false, true, true, true, false},
      {kBlendModeAdd, false, true, true, false, false},
      {kBlendModeSubtract, false, true, true, false, false},
      {kBlendModeMultiply, true, true, false, false, false},
      {5, false, false, false, false, false},
      {9, false, false, false, false, false},
      {kBlendModeInverse, true, true, true, false, false},
      {kBlendModeMultiplyAlpha, true, true, true, false, false},
      {12, false, false, false, false, false},
      {kBlendModeHighest, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(BlendModeDraws(c.mode, 0), c.drawsAt0);
    EXPECT_EQ(BlendModeDraws(c.mode, 1), c.drawsAt1);
    EXPECT_EQ(BlendModeDraws(c.mode, 255), c.drawsAt1);
    EXPECT_EQ(BlendModeWeighsByParam(c.mode), c.weighs);
    EXPECT_EQ(BlendModeCopies(c.mode, 255), c.copiesAt255);
    EXPECT_EQ(BlendModeCopies(c.mode, 254), c.copiesAt254);
    EXPECT_EQ(BlendModeVertexAlpha(c.mode, 77), c.mode == kBlendModeNone ? 255 : 77);
  }
}

// How often each pixel is covered by the bands.
std::map<std::pair<int, int>, int> Coverage(const MemImgRect* bands, int count) {
  // A new map entry starts at 0, so a pixel under two bands ends at 2 and an uncovered one has no
  // entry. Comparing whole maps therefore catches overlaps, gaps and stray pixels alike.
  std::map<std::pair<int, int>, int> seen;
  for (int i = 0; i < count; ++i) {
    for (int y = bands[i].top; y < bands[i].bottom; ++y) {
      for (int x = bands[i].left; x < bands[i].right; ++x) ++seen[{x, y}];
    }
  }
  return seen;
}

TEST(OutlineBands, CoverEachPixelOfTheOutlineOnceWhateverTheShape) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    int bands;
  };
  // The ordinary case gives a top row of 5 pixels, two side columns of 3 and a bottom row of 3,
  // which is the 14 outline pixels of a 5 by 4 rectangle.
  const Case cases[] = {
      {"ordinary", 10, 20, 15, 24, 4},
      {"corners swapped", 15, 24, 10, 20, 4},
      {"one corner pair swapped", 15, 20, 10, 24, 4},
      {"one column", 7, 3, 8, 9, 2},
      {"one row", 3, 7, 9, 8, 1},
      {"one pixel", 5, 5, 6, 6, 1},
      {"two columns", 0, 0, 2, 5, 3},
      {"two rows", 0, 0, 5, 2, 4},
      {"two by two", 0, 0, 2, 2, 3},
      {"three columns", -1, -1, 2, 4, 4},
      {"empty width", 5, 5, 5, 100, 0},
      {"empty height", 5, 5, 100, 5, 0},
      {"nothing", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemImgRect bands[4];
    const int count = OutlineBands(c.x1, c.y1, c.x2, c.y2, bands);
    EXPECT_EQ(count, c.bands);
    for (int i = 0; i < count; ++i) {
      EXPECT_LT(bands[i].left, bands[i].right);
      EXPECT_LT(bands[i].top, bands[i].bottom);
    }
    const int left = std::min(c.x1, c.x2), right = std::max(c.x1, c.x2);
    const int top = std::min(c.y1, c.y2), bottom = std::max(c.y1, c.y2);
    // Stays empty for the empty rectangles, matching the coverage of zero bands.
    std::map<std::pair<int, int>, int> want;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (x == left || x == right - 1 || y == top || y == bottom - 1) want[{x, y}] = 1;
      }
    }
    EXPECT_EQ(Coverage(bands, count), want);
  }
}

// The width here is 4294967295, more than an int holds, so the one-column and one-row checks must
// subtract in 64 bits. The last call is one column wide after its corners are sorted, leaving just
// the top and right bands.
TEST(OutlineBands, FarCornersDoNotOverflow) {
  MemImgRect bands[4];
  ASSERT_EQ(OutlineBands(INT_MIN, INT_MIN, INT_MAX, INT_MAX, bands), 4);
  EXPECT_EQ(bands[0].left, INT_MIN);
  EXPECT_EQ(bands[0].right, INT_MAX);
  EXPECT_EQ(bands[1].left, INT_MAX - 1);
  EXPECT_EQ(bands[3].bottom, INT_MAX);
  EXPECT_EQ(bands[3].top, INT_MAX - 1);
  EXPECT_EQ(OutlineBands(INT_MAX, 0, INT_MAX - 1, 3, bands), 2);
}

}  // namespace
}  // namespace tesra::image
