// Font handles: encoding and validity, the 40-slot limit, check numbers
// wrapping, defaults, cell geometry, deletion notices, the default font,
// start, end and restore of the table, allocation failures, byte rules.
#include "engine/text/font_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/platform/font.h"
#include "engine/text/glyph_cache.h"
#include "tests/support/text_test_fixture.h"

namespace tesra::text {
namespace {

// 作成できるフォントハンドル数 40 の限界を超えました
const char kLimitText[] = "\215\354\220\254\202\305\202\253\202\351\203t\203H\203\223\203g\203n\203\223\203h\203\213\220\224 40 \202\314\214\300\212E\202\360\222\264\202\246\202\334\202\265\202\275";
// フォント管理用メモリ領域の確保に失敗しました
const char kRecordMemoryText[] = "\203t\203H\203\223\203g\212\307\227\235\227p\203\201\203\202\203\212\227\314\210\346\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\r\n";
// フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle
const char kCacheMemoryText[] = "\203t\203H\203\223\203g\202\314\203L\203\203\203b\203V\203\205\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275 in CreateFontToHandle";
// フォントの初期化を行います / フォントの初期化は正常に終了しました
const char kInitText[] = "\203t\203H\203\223\203g\202\314\217\211\212\372\211\273\202\360\215s\202\242\202\334\202\267\r\n";
const char kInitDoneText[] = "\203t\203H\203\223\203g\202\314\217\211\212\372\211\273\202\315\220\263\217\355\202\311\217I\227\271\202\265\202\334\202\265\202\275\r\n";

int Make(int size = -1, int type = -1, int edge = -1, int slot = -1, int check = -1) {
  return CreateFontToHandle(nullptr, size, -1, type, -1, edge, 0, slot, check);
}

using FontHandleTest = TextTest;

TEST_F(FontHandleTest, HandlesEncodeSlotAndCheckNumberAndOnlyExactValuesAreValid) {
  // The default font holds slot 0 with check number 0.
  EXPECT_EQ(GetDefaultFontHandle(), 0x20000000);
  int font = Make(20);
  ASSERT_EQ(font, 0x20000000 + (1 << 16) + 1);
  struct Case {
    int value;
    int valid;
  } cases[] = {
      {font, 1},
      {font | static_cast<int>(0x80000000u), 0},  // negative
      {font - 0x20000000 + 0x10000000, 0},        // another type tag
      {font | 0x08000000, 0},                     // tag bit 27
      {font | 0x40000000, 0},                     // tag bit 30
      {font + (1 << 16), 0},                      // wrong check number
      {0x20000000 + (1 << 16) + 2, 0},            // empty slot
      {0x20000000 + 40, 0},                       // slot beyond the table
      {0x20000000 + 0xFFFF, 0},
      {0, 0},
      {-1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFontHandleValid(c.value), c.valid) << std::hex << c.value;
  EXPECT_EQ(GetFontSize(font), 20);
  EXPECT_EQ(DeleteFontHandle(font), 0);
  EXPECT_EQ(IsFontHandleValid(font), 0);
  EXPECT_EQ(DeleteFontHandle(font), -1);
  EXPECT_EQ(GetFontSize(font), -1);
  EXPECT_EQ(GetFontParameters(nullptr, nullptr, nullptr, font), -1);
  EXPECT_EQ(SetFontDeleteNotify(font, nullptr), -1);
}

TEST_F(FontHandleTest, FortyFirstFontIsRefusedWithTheLimitText) {
  std::vector<int> fonts;
  for (int i = 1; i < kMaxFonts; ++i) {
    int font = Make(8);
    ASSERT_NE(font, -1) << i;
    EXPECT_EQ(font & 0xFFFF, i);  // lowest empty slot
    fonts.push_back(font);
  }
  EXPECT_EQ(Make(8), -1);
  EXPECT_NE(Log().find(kLimitText), std::string::npos);
  // A freed slot is taken again by the next font.
  ASSERT_EQ(DeleteFontHandle(fonts[10]), 0);
  int again = Make(8);
  EXPECT_EQ(again & 0xFFFF, 11);
  EXPECT_EQ(again >> 16 & 0x7FF, 40);
}

TEST_F(FontHandleTest, CheckNumbersWrapAfter2047AndStaleHandlesStayInvalid) {
  int first = Make(8);  // check number 1, slot 1
  ASSERT_EQ(first, 0x20010001);
  ASSERT_EQ(DeleteFontHandle(first), 0);
  int last = -1;
  for (int n = 2; n <= 2047; ++n) {
    last = Make(8);
    ASSERT_EQ(last >> 16 & 0x7FF, n);
    ASSERT_EQ(IsFontHandleValid(first), 0);
    ASSERT_EQ(DeleteFontHandle(last), 0);
  }
  int wrapped = Make(8);
  EXPECT_EQ(wrapped, 0x20000001);  // check number 0 again
  EXPECT_EQ(DeleteFontHandle(wrapped), 0);
  // The stale handle comes back to life only when its slot draws its
  // number again: check number 1 comes next, in slot 1.
  int reborn = Make(8);
  EXPECT_EQ(reborn, first);
  EXPECT_EQ(IsFontHandleValid(first), 1);
}

TEST_F(FontHandleTest, DefaultsAndTypeRules) {
  struct Case {
    int depth, type, edge;
    int wantType, wantEdge;
  } cases[] = {
      {16, -1, -1, 0, 1}, {16, 0, 3, 1, 3}, {16, 2, 2, 3, 2},
      {16, 2, -1, 2, 1},  {8, 2, -1, 0, 1}, {8, 3, 2, 1, 2},
  };
  for (const Case& c : cases) {
    graphics::SetColorDepth(c.depth);
    int font = Make(-1, c.type, c.edge);
    ASSERT_NE(font, -1);
    FontRecord* record = GetFontRecord(font);
    EXPECT_EQ(record->fontType, c.wantType) << c.type << " " << c.edge << " at " << c.depth;
    EXPECT_EQ(record->edgeSize, c.wantEdge);
    EXPECT_EQ(record->size, 16);
    EXPECT_EQ(record->thickness, 6);
    EXPECT_EQ(record->charsetIndex, 1);
    EXPECT_EQ(record->italic, 0);
    EXPECT_EQ(record->faceName[0], '\0');
    EXPECT_EQ(record->useTexture, 0);
    EXPECT_EQ(record->cacheTexture, -1);
    DeleteFontHandle(font);
  }
  graphics::SetColorDepth(16);
}

TEST_F(FontHandleTest, CellSizeIsWidestCharacterPlusTwoRoundedToEightUnlessLineIsTaller) {
  EXPECT_EQ(CellSizeFor(40, 40, FontTypePlain, 1), 48);
  EXPECT_EQ(CellSizeFor(40, 50, FontTypePlain, 1), 50);
  EXPECT_EQ(CellSizeFor(40, 40, FontTypeEdge, 3), 48);  // 48 exactly
  EXPECT_EQ(CellSizeFor(40, 40, FontTypeEdge, 4), 56);  // 50 -> 56
  EXPECT_EQ(CellHeightFor(41, FontTypePlain, 1), 42);
  EXPECT_EQ(CellHeightFor(16, FontTypeEdge, 1), 18);
  EXPECT_EQ(CellHeightFor(16, FontTypeAntialiasEdge, 3), 22);
  // A real font: the numbers follow the platform's metrics.
  for (int type : {0, 1, 2, 3}) {
    int font = Make(40, type, type & 1 ? 2 : -1);
    ASSERT_NE(font, -1);
    FontRecord* record = GetFontRecord(font);
    platform::TextMetrics m;
    ASSERT_EQ(platform::GetTextMetrics(record->fontObject, &m), 0);
    EXPECT_EQ(record->cellHeight, CellHeightFor(m.height, record->fontType, record->edgeSize));
    EXPECT_EQ(record->cellSize,
              CellSizeFor(m.maxCharWidth, record->cellHeight, record->fontType, record->edgeSize));
    EXPECT_GE(record->cellSize, 40);
    DeleteFontHandle(font);
  }
}

TEST_F(FontHandleTest, ParametersNoticeOfDeletionAndFaceNames) {
  int font = CreateFontToHandle("IPAGothic", 24, 7, -1, -1, -1, 1, -1, -1);
  ASSERT_NE(font, -1);
  char face[256];
  memset(face, 'x', sizeof face);
  int size = 0, thickness = 0;
  EXPECT_EQ(GetFontParameters(face, &size, &thickness, font), 0);
  EXPECT_STREQ(face, "IPAGothic");
  EXPECT_EQ(size, 24);
  EXPECT_EQ(thickness, 7);
  EXPECT_EQ(GetFontRecord(font)->italic, 1);
  EXPECT_EQ(GetFontParameters(nullptr, nullptr, nullptr, font), 0);

  int notice = 55;
  EXPECT_EQ(SetFontDeleteNotify(font, &notice), 0);
  EXPECT_EQ(notice, 0);
  EXPECT_EQ(DeleteFontHandle(font), 0);
  EXPECT_EQ(notice, 1);

  // The default face leaves the name empty.
  int plain = Make(12);
  EXPECT_EQ(GetFontParameters(face, nullptr, nullptr, plain), 0);
  EXPECT_STREQ(face, "");
  // A given slot must be free and inside the table; a check number must fit
  // its 11 bits.
  EXPECT_EQ(Make(12, -1, -1, plain & 0xFFFF), -1);
  EXPECT_EQ(Make(12, -1, -1, 40), -1);
  EXPECT_EQ(Make(12, -1, -1, -2), -1);
  EXPECT_EQ(Make(12, -1, -1, 39, 2048), -1);
  EXPECT_EQ(Make(12, -1, -1, 39, 2047), 0x20000000 + (2047 << 16) + 39);
  // Types other than 0 to 3 and negative edges are refused.
  EXPECT_EQ(Make(12, 4), -1);
  EXPECT_EQ(Make(12, 0, -2), -1);
}

TEST_F(FontHandleTest, DefaultFontFollowsItsSettings) {
  int before = GetDefaultFontHandle();
  EXPECT_EQ(GetFontSize(before), 16);
  EXPECT_EQ(EnsureDefaultFont(), 0);
  EXPECT_EQ(GetDefaultFontHandle(), before);  // unchanged settings keep it
  EXPECT_EQ(SetDefaultFontSize("ignored", 24, 3), 0);
  int after = GetDefaultFontHandle();
  EXPECT_NE(after, before);
  EXPECT_EQ(IsFontHandleValid(before), 0);
  char face[256];
  int size = 0, thickness = 0;
  ASSERT_EQ(GetFontParameters(face, &size, &thickness, after), 0);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(thickness, 3);
  EXPECT_STREQ(face, "");
  EXPECT_EQ(SetDefaultFontSize(nullptr, -1, -1), 0);
  EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 16);
  // A deleted default font is made again on demand.
  DeleteFontHandle(GetDefaultFontHandle());
  EnsureDefaultFont();
  EXPECT_EQ(IsFontHandleValid(GetDefaultFontHandle()), 1);
}

TEST_F(FontHandleTest, StartAndEndLogTheirTextsAndEndLeavesNoFont) {
  std::string log = Log();
  size_t init = log.find(kInitText);
  ASSERT_NE(init, std::string::npos);
  EXPECT_NE(log.find(kInitDoneText, init), std::string::npos);
  int extra = Make(30);
  int notice = 0;
  SetFontDeleteNotify(extra, &notice);
  EXPECT_EQ(TerminateFonts(), 0);
  EXPECT_EQ(notice, 1);
  for (int slot = 0; slot < kMaxFonts; ++slot) EXPECT_EQ(State().fonts[slot], nullptr);
  EXPECT_EQ(IsFontHandleValid(GetDefaultFontHandle()), 0);
  std::vector<std::string> lines = testing::LogLinesWithoutStamps();
  int starts = 0;
  for (const std::string& line : lines) {
    if (line + "\r\n" == kInitText) ++starts;
  }
  EXPECT_EQ(starts, 2);
  // Starting again after the end gives a fresh table.
  EXPECT_EQ(InitializeFonts(), 0);
  EXPECT_EQ(GetDefaultFontHandle(), 0x20000000);
}

TEST_F(FontHandleTest, RestoreRemakesEveryFontUnderItsHandleWithEmptyCaches) {
  int a = Make(20, 1, 2);
  int b = Make(30);
  int notice = 0;
  SetFontDeleteNotify(a, &notice);
  ASSERT_NE(b, -1);
  int gap = Make(10);
  int c = Make(12, 2);
  DeleteFontHandle(gap);  // leaves slot 3 empty in between
  uint8_t codes[3 * 8];
  int count = 0;
  ASSERT_EQ(PrepareStringCodes(GetFontRecord(b), "abc", -1, codes, &count), 0);
  EXPECT_EQ(GetFontRecord(b)->lookup['a'].cached, 1);

  EXPECT_EQ(RestoreAllFonts(), 0);
  for (int font : {a, b, c, GetDefaultFontHandle()}) EXPECT_EQ(IsFontHandleValid(font), 1);
  EXPECT_EQ(GetFontRecord(a)->fontType, 1);
  EXPECT_EQ(GetFontRecord(a)->edgeSize, 2);
  EXPECT_EQ(GetFontSize(b), 30);
  EXPECT_EQ(GetFontRecord(c)->fontType, 2);
  EXPECT_EQ(GetFontRecord(b)->lookup['a'].cached, 0);
  EXPECT_EQ(GetFontRecord(b)->ringPosition, 0);
  EXPECT_EQ(State().fonts[3], nullptr);
  // The holder of a restored font is not told it was deleted, and is told
  // when it really is.
  EXPECT_EQ(notice, 0);
  DeleteFontHandle(a);
  EXPECT_EQ(notice, 1);
}

TEST_F(FontHandleTest, AllocationFailuresFailCleanly) {
  uint32_t blocks = core::LiveBlockCount();
  core::SetHeapFailureCountdown(1);  // the record
  EXPECT_EQ(Make(20), -1);
  EXPECT_NE(Log().find(kRecordMemoryText), std::string::npos);
  core::SetHeapFailureCountdown(2);  // the cache bitmap
  EXPECT_EQ(Make(20), -1);
  EXPECT_NE(Log().find(kCacheMemoryText), std::string::npos);
  core::SetHeapFailureCountdown(0);
  EXPECT_EQ(core::LiveBlockCount(), blocks);
  EXPECT_EQ(State().fonts[1], nullptr);
  EXPECT_NE(Make(20), -1);
}

TEST(FontByteRules, ClassifyStringByteWalksFromTheStart) {
  // "a" + あ (82 A0) + "b" + a lone lead byte at the end.
  const char text[] = "a\202\240b\202";
  struct Case {
    int index, charset, want;
  } cases[] = {
      {0, 1, 0},
      {1, 1, 1},
      {2, 1, 2},
      {3, 1, 0},
      {4, 1, 1},
      {5, 1, -1},
      {6, 1, -1},
      {-1, 1, -1},
      // Hangul rule: every high byte leads, so 0xA0 is a trail byte still.
      {1, 2, 1},
      {2, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyStringByte(text, c.index, c.charset), c.want) << c.index;
  }
  // 0xA0 leads under Big5 but not under Shift-JIS.
  EXPECT_EQ(ClassifyStringByte("\240x", 1, 3), 2);
  EXPECT_EQ(ClassifyStringByte("\240x", 1, 1), 0);
  EXPECT_EQ(ClassifyStringByte(nullptr, 0, 1), -1);
  for (int byte = 0; byte < 256; ++byte) {
    bool sjis = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    for (int index : {0, 1, 5})
      EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(byte), index), sjis);
    for (int index : {2, 3, 4})
      EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(byte), index), byte >= 0x80);
  }
}

}  // namespace
}  // namespace tesra::text
