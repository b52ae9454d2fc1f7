// The public string-drawing calls and the on-screen log on an engine started
// on the virtual desktop in software mode: the game's calls land on the
// back screen exactly as the drawing core draws them, bad handles and empty
// input, the draw area, and the on-screen log's font.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/screen.h"
#include "engine/text/font_handle.h"
#include "engine/text/screen_log.h"
#include "engine/text/string_draw.h"
#include "tests/support/title_texts.h"
#include "tests/support/virtual_engine.h"

namespace tesra::text {
namespace {

// フォントハンドル値が異常です
const char kBadHandleText[] = "\203t\203H\203\223\203g\203n\203\223\203h\203\213\222l\202\252\210\331\217\355\202\305\202\267\r\n";

class TextApiTest : public testing::VirtualEngineTest {
 protected:
  void SetUp() override {
    VirtualEngineTest::SetUp();
    ASSERT_TRUE(graphics::GraphicsStarted());
    // The screen log was prepared at start-up, before the font table starts.
    screenLogFontAtStart = IsFontHandleValid(State().screenLog.font);
    ASSERT_EQ(InitializeFonts(), 0);
    ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  }
  void TearDown() override {
    TerminateFonts();
    VirtualEngineTest::TearDown();
  }
  static int Differences(const image::MEMIMG& a, const image::MEMIMG& b) {
    int bytes = image::MemImgBytesPerPixel(&a), count = 0;
    for (int y = 0; y < a.height; ++y)
      count += memcmp(a.pixels + static_cast<size_t>(y) * a.base->pitch,
                      b.pixels + static_cast<size_t>(y) * b.base->pitch,
                      static_cast<size_t>(a.width) * bytes) != 0;
    return count;
  }
  int screenLogFontAtStart = 0;
};

TEST_F(TextApiTest, TitleScreenCallsDrawWhatTheCoreDraws) {
  image::MEMIMG& screen = graphics::PrimaryMemImg();
  image::ClearMemImg(&screen, nullptr, 0);
  int big = CreateFontToHandle(nullptr, 40, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_NE(big, -1);
  for (const auto& t : testing::kTitleTexts) {
    ColorValue color = PackColor(t.red, t.green, t.blue);
    if (t.bigFont) {
      EXPECT_EQ(DrawTextStringByFont(t.x, t.y, t.text, color, big, 0, 0), 0);
    } else {
      EXPECT_EQ(DrawTextString(t.x, t.y, t.text, color, 0), 0);
    }
  }
  image::MEMIMG reference{};
  ASSERT_EQ(image::MakeScreenMemImg(&reference, screen.width, screen.height, screen.base->colorType), 0);
  image::ClearMemImg(&reference, nullptr, 0);
  image::MemImgRect all{0, 0, screen.width, screen.height};
  for (const auto& t : testing::kTitleTexts) {
    DrawStringCore(1, t.x, t.y, t.text, PackColor(t.red, t.green, t.blue), &reference, &all,
                   t.bigFont ? big : GetDefaultFontHandle(), 0, -1, 0, nullptr);
  }
  EXPECT_EQ(Differences(screen, reference), 0);
  int ink = 0;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x)
      ink += screen.pixels[y * screen.base->pitch + x * 2] != 0;
  EXPECT_GT(ink, 500);
  image::ReleaseMemImg(&reference);
}

TEST_F(TextApiTest, BadHandlesEmptyTextAndEmptyDrawAreas) {
  image::MEMIMG& screen = graphics::PrimaryMemImg();
  image::ClearMemImg(&screen, nullptr, 0);
  ColorValue white = PackColor(255, 255, 255);
  EXPECT_EQ(DrawTextStringByFont(0, 0, "x", white, 0x20000027, 0, 0), -1);
  EXPECT_EQ(DrawTextStringByFont(0, 0, "x", white, -1, 0, 0), -1);
  EXPECT_NE(testing::EngineLog().find(kBadHandleText), std::string::npos);
  EXPECT_EQ(DrawTextString(0, 0, nullptr, white, 0), 0);
  EXPECT_EQ(DrawTextString(0, 0, "", white, 0), 0);
  // An empty draw area draws nothing, even for a bad handle.
  SetDrawArea(10, 10, 10, 40);
  EXPECT_EQ(DrawTextStringByFont(0, 0, "x", white, 12345, 0, 0), 0);
  EXPECT_EQ(DrawTextString(0, 0, "WWW", white, 0), 0);
  SetDrawArea(0, 0, 640, 480);
  // A lone lead byte at the end and a 300-byte line draw without trouble.
  std::string longLine;
  while (longLine.size() < 300) longLine += "\202\240";
  EXPECT_EQ(DrawTextString(0, 0, "abc\202", white, 0), 0);
  EXPECT_EQ(DrawTextString(0, 20, longLine.c_str(), white, 0), 0);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 640; ++x) ink += screen.pixels[y * screen.base->pitch + x * 2] != 0;
  EXPECT_GT(ink, 100);
}

TEST_F(TextApiTest, ScreenLogHasItsEdgedFontAndDrawsWhiteOnBlackEdges) {
  EXPECT_EQ(screenLogFontAtStart, 1);
  // The font table's start deleted that font and told the log so.
  EXPECT_EQ(core::State().screenLogFontDeleted, 1);
  ScreenLog& log = State().screenLog;
  strcpy(log.lines[0], "Tesra");
  image::MEMIMG& screen = graphics::PrimaryMemImg();
  image::ClearMemImg(&screen, nullptr, 0x0841);
  DrawScreenLog();
  ASSERT_EQ(IsFontHandleValid(log.font), 1);
  FontRecord* font = GetFontRecord(log.font);
  EXPECT_EQ(font->fontType, FontTypeEdge);
  EXPECT_EQ(font->size, 16);
  EXPECT_EQ(font->thickness, 4);
  int white = 0, black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 100; ++x) {
      uint16_t p;
      memcpy(&p, screen.pixels + y * screen.base->pitch + x * 2, 2);
      white += p == 0xFFFF;
      black += p == 0;
    }
  EXPECT_GT(white, 10);
  EXPECT_GT(black, white);  // the edge surrounds the letters
  // Drawing again keeps the same font.
  int handle = log.font;
  DrawScreenLog();
  EXPECT_EQ(log.font, handle);
}

}  // namespace
}  // namespace tesra::text
