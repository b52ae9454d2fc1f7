// String drawing in software mode: 20 Japanese strings a frame through the
// glyph cache with the cache warm and with it emptied before every frame
// (every glyph rasterised again), and the game's nine title-screen strings
// the same two ways. Glyphs per second are the items counted; FreeType's
// own rendering of glyphs is measured beside in bench_glyphs.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/graphics/screen_format.h"
#include "engine/image/memimg.h"
#include "engine/text/font_handle.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/string_draw.h"
#include "tests/support/title_texts.h"

namespace {

using namespace tesra;

// The strings are Shift-JIS bytes, written as octal escapes so that the source file's own encoding
// cannot change them. An octal escape ends after three digits, so a trail byte that is plain ASCII
// can follow directly, as G does in "\223G". A trail byte of 0x5C has to be written as a doubled
// backslash, as in the line about the damage rate.
const char* const kJapaneseLines[20] = {
    "\203}\203E\203X\202\360\215\266\203N\203\212\203b\203N\202\265\202\304\203X\203^\201[\203g",  // マウスを左クリックしてスタート
    "\203}\203V\203\223",                                                    // マシン
    "\223G",                                                                 // 敵
    "\202\360\221\200\217c\202\265\202\304\201@\202\360\223|\202\271\201I",  // を操縦して　を倒せ！
    "\201@\201@\201@\201@\201@\201@\201@ W:\221O\220i",  // 　　　　　　　 W:前進
    "A:\216\236\214v\211\361\202\350\220\371\211\361 S:\214\343\221\336 D:\224\275\216\236\214v\211\361\202\350\220\371\211\361",  // A:時計回り旋回 S:後退 D:反時計回り旋回
    "\211E\203N\203\212\203b\203N\202\265\202\310\202\252\202\347W,A,S,D\202\305\201A\215\202\221\254\210\332\223\256 ",  // 右クリックしながらW,A,S,Dで、高速移動
    "\215\266\203N\203\212\203b\203N\202\305\215U\214\202",  // 左クリックで攻撃
    "\223G\202\314\221\345\214^\203~\203T\203C\203\213\202\252\220\332\213\337\202\265\202\304\202\242\202\334\202\267",  // 敵の大型ミサイルが接近しています
    "\203G\203l\203\213\203M\201[\216c\227\312\202\252\217\255\202\310\202\255\202\310\202\350\202\334\202\265\202\275",  // エネルギー残量が少なくなりました
    "\213@\221\314\202\314\221\271\217\235\227\246\202\360\225\\\216\246\202\265\202\334\202\267",  // 機体の損傷率を表示します
    "\221S\225\373\210\312\202\251\202\347\217\254\214^\222e\202\252\224\362\227\210\202\265\202\334\202\267",  // 全方位から小型弾が飛来します
    "\211\346\226\312\202\314\222\206\211\233\202\311\223G\213@\202\360\221\250\202\246\202\334\202\265\202\275",  // 画面の中央に敵機を捉えました
    "\215\202\221\254\210\332\223\256\222\206\202\315\224R\227\277\202\360\217\301\224\357\202\265\202\334\202\267",  // 高速移動中は燃料を消費します
    "\216\237\202\314\215U\214\202\202\334\202\305\216c\202\350\214\334\225b\202\305\202\267",  // 次の攻撃まで残り五秒です
    "\226h\214\344\221\324\220\250\202\311\210\332\215s\202\265\202\304\202\255\202\276\202\263\202\242",  // 防御態勢に移行してください
    "\222\307\224\366\222e\202\360\211\361\224\360\202\265\202\334\202\265\202\275",  // 追尾弾を回避しました
    "\220\355\223\254\213L\230^\202\360\225\333\221\266\202\265\202\304\202\242\202\334\202\267",  // 戦闘記録を保存しています
    "\220V\202\265\202\242\213L\230^\202\360\222B\220\254\202\265\202\334\202\265\202\275",  // 新しい記録を達成しました
    "\221\200\215\354\225\373\226@\202\314\220\340\226\276\202\360\225\\\216\246\202\265\202\334\202\267",  // 操作方法の説明を表示します
};

// A 640 x 480 software screen at depth 16 with the font table started.
struct Screen {
  image::MEMIMG target{};
  image::MemImgRect clip{0, 0, 640, 480};
  int bigFont = -1;
  Screen() {
    graphics::SetColorDepth(16);
    image::InitializeMemImgTables();
    text::InitializeFonts();
    bigFont = CreateFontToHandle(nullptr, 40, -1, -1, -1, -1, 0, -1, -1);
    image::MakeScreenMemImg(&target, 640, 480, -1);
  }
  ~Screen() {
    image::ReleaseMemImg(&target);
    text::TerminateFonts();
  }
  // Resets both fonts, because the title screen draws with both. TwentyLines uses only the default
  // one, so its cold runs also pay for resetting the big font's cache, as the call sits inside the
  // timed loop.
  void EmptyCaches() {
    for (int font : {bigFont, GetDefaultFontHandle()})
      text::ResetGlyphCache(text::GetFontRecord(font));
  }
};

// Counts characters rather than bytes, so that a two-byte character is one item. The fifth line of
// kJapaneseLines has 21 bytes and gives 12: seven full-width spaces, one plain space, W, the colon
// and two kanji.
int CharacterCount(const char* text) {
  int count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++count) {
    // The p[1] test keeps a lead byte that ends the string from taking the terminator as its trail
    // byte; p then moves by one and the loop stops at the zero.
    p += (text::IsLeadByte(*p, 1) && p[1]) ? 2 : 1;
  }
  return count;
}

// Nothing is drawn before the timed loop, so in a warm run the first iteration rasterises whatever
// glyphs are not cached yet, and that cost is averaged over all the iterations.
void TwentyLines(benchmark::State& state, bool cold) {
  Screen screen;
  int font = GetDefaultFontHandle();
  int glyphs = 0;
  for (const char* line : kJapaneseLines) glyphs += CharacterCount(line);
  ColorValue white = PackColor(255, 255, 255);
  for (auto _ : state) {
    if (cold) screen.EmptyCaches();
    for (int i = 0; i < 20; ++i) {
      // Rows start 23 pixels apart, from y = 4 for the first string to 4 + 23 * 19 = 441 for the
      // last, so all of them begin inside the 480-row clip.
      text::DrawStringCore(1, 8, 4 + 23 * i, kJapaneseLines[i], white, &screen.target, &screen.clip,
                           font, 0, -1, 0, nullptr);
    }
  }
  // glyphs is the count for one frame, spaces included, and one iteration is one frame.
  state.SetItemsProcessed(state.iterations() * glyphs);
}

// BENCHMARK registers a function that takes only the state, so each wrapper fixes the cold flag.
void BM_TwentyJapaneseLinesCached(benchmark::State& state) { TwentyLines(state, false); }
BENCHMARK(BM_TwentyJapaneseLinesCached)->Unit(benchmark::kMicrosecond);
void BM_TwentyJapaneseLinesFirstUse(benchmark::State& state) { TwentyLines(state, true); }
BENCHMARK(BM_TwentyJapaneseLinesFirstUse)->Unit(benchmark::kMicrosecond);

void TitleScreen(benchmark::State& state, bool cold) {
  Screen screen;
  int glyphs = 0;
  for (const auto& t : testing::kTitleTexts) glyphs += CharacterCount(t.text);
  for (auto _ : state) {
    if (cold) screen.EmptyCaches();
    for (const auto& t : testing::kTitleTexts) {
      // Colour and font are looked up per string inside the timed loop, unlike in TwentyLines,
      // which takes them once before it.
      text::DrawStringCore(1, t.x, t.y, t.text, PackColor(t.red, t.green, t.blue), &screen.target,
                           &screen.clip, t.bigFont ? screen.bigFont : GetDefaultFontHandle(), 0, -1,
                           0, nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * glyphs);
}

void BM_TitleScreenCached(benchmark::State& state) { TitleScreen(state, false); }
BENCHMARK(BM_TitleScreenCached)->Unit(benchmark::kMicrosecond);
void BM_TitleScreenFirstFrame(benchmark::State& state) { TitleScreen(state, true); }
BENCHMARK(BM_TitleScreenFirstFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
