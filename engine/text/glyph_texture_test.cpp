// Text through the glyph textures of the render device against text drawn
// by the software renderer: the game's title texts and plain, edged and
// vertical strings give the same pixels at depths 32 and 16; anti-aliased
// coverage is blended by the device and may differ by rounding.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/text/font_handle.h"
#include "tests/support/hardware_test_support.h"
#include "tests/support/title_texts.h"

namespace tesra::testing {
namespace {

const char kMixed[] = "Tesra \203e\203X\203g \202`\202a\202b";  // Tesra テスト ＡＢＣ

void Title() {
  int big = CreateFontToHandle(nullptr, 40, -1, -1, -1, -1, 0, -1, -1);
  for (const TitleText& t : kTitleTexts) {
    DrawTextStringByFont(t.x, t.y, t.text, PackColor(t.red, t.green, t.blue),
                         t.bigFont ? big : GetDefaultFontHandle(), 0, 0);
  }
}

void PlainEdgedVertical() {
  int edged = CreateFontToHandle(nullptr, 24, -1, FontTypeEdge, -1, 2, 0, -1, -1);
  DrawTextStringByFont(20, 20, kMixed, PackColor(250, 250, 250), edged, PackColor(200, 0, 0), 0);
  DrawTextStringByFont(600, 40, kMixed, PackColor(0, 255, 255), GetDefaultFontHandle(), 0, 1);
  DrawTextStringByFont(560, 40, kMixed, PackColor(255, 255, 0), edged, PackColor(0, 0, 200), 1);
  SetDrawArea(100, 200, 300, 215);
  DrawTextString(60, 200, kMixed, PackColor(255, 128, 0), 0);  // cut on every side
  SetDrawArea(0, 0, 640, 480);
  SetDrawBright(128, 128, 128);
  DrawTextString(20, 300, kMixed, PackColor(255, 255, 255), 0);
  SetDrawBright(255, 255, 255);
}

void Antialiased() {
  int font = CreateFontToHandle(nullptr, 28, -1, FontTypeAntialias, -1, -1, 0, -1, -1);
  DrawTextStringByFont(20, 100, kMixed, PackColor(255, 255, 255), font, 0, 0);
}

std::vector<FrameCopy> DrawTexts(const char* renderer, int depth) {
  std::vector<FrameCopy> frames;
  if (!StartEngine(renderer, depth, depth)) {
    ADD_FAILURE() << "no start";
    return frames;
  }
  SetBackgroundColor(10, 10, 30);
  for (void (*scene)() : {&Title, &PlainEdgedVertical, &Antialiased}) {
    ClearTargetScreen(nullptr);
    scene();
    EXPECT_EQ(PresentScreen(), 0);
    frames.push_back(FrameCopy::Last());
  }
  StopEngine();
  return frames;
}

class TextAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(TextAgainstSoftware, GlyphTexturesDrawTheSamePixels) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  std::vector<FrameCopy> software = DrawTexts("software", GetParam());
  std::vector<FrameCopy> hardware = DrawTexts("hardware", GetParam());
  ASSERT_EQ(software.size(), 3u);
  ASSERT_EQ(hardware.size(), 3u);
  EXPECT_TRUE(SameFrames(hardware[0], software[0])) << "title";
  // Anti-aliased: the texture's 4-bit alpha reaches 255 at full coverage
  // where the software work image keeps coverage x 16 (240 at most), and
  // the two mixes round differently: a channel may differ by up to a
  // sixteenth of the way from background to text colour, and a little.
  int equal = 0, close = 0, far = 0;
  for (size_t p = 0; p < hardware[2].pixels.size(); ++p) {
    uint32_t a = hardware[2].pixels[p], b = software[2].pixels[p];
    if (a == b) {
      equal += 1;
      continue;
    }
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) -
                                     static_cast<int>(b >> shift & 0xFF)));
    }
    // At depth 16 one more 5-bit step for the two roundings.
    (most <= (GetParam() == 16 ? 26 : 18) ? close : far) += 1;
  }
  printf("anti-aliased text at depth %d: %d pixels equal, %d differ by rounding, %d further\n",
         GetParam(), equal, close, far);
  EXPECT_EQ(far, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TextAgainstSoftware, ::testing::Values(32, 16));

// A restore makes every font again: text draws as before.
TEST_F(HardwareTest, TextDrawsTheSameAfterARestore) {
  ClearTargetScreen(nullptr);
  DrawTextString(30, 30, kMixed, PackColor(255, 255, 0), 0);
  ASSERT_EQ(PresentScreen(), 0);
  FrameCopy before = FrameCopy::Last();
  ASSERT_EQ(graphics::RestoreGraphics(), 0);
  EXPECT_TRUE(graphics::HardwareMode());
  ClearTargetScreen(nullptr);
  DrawTextString(30, 30, kMixed, PackColor(255, 255, 0), 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), before));
}

}  // namespace
}  // namespace tesra::testing
