// Glyph rasterising of the font service: 1000 distinct kanji at a 16-pixel
// cell in the 17-level form (and the one-bit form), asked for the way the
// glyph cache asks (size, then bitmap), beside FreeType's own loading and
// rendering of the same glyphs at the same em size; and font creation.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

#include "engine/platform/font.h"
#include "engine/platform/freetype/code_page.h"

namespace {

using tesra::platform::Font;
using tesra::platform::GlyphFormat;
using tesra::platform::GlyphMetrics;

// The first 1000 level-1 kanji of Shift-JIS, as engine codes.
std::vector<uint32_t> KanjiCodes() {
  std::vector<uint32_t> codes;
  for (uint32_t lead = 0x88; codes.size() < 1000; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFC && codes.size() < 1000; ++trail) {
      uint32_t code = lead << 8 | trail;
      if (code < 0x889F || trail == 0x7F) continue;
      if (tesra::platform::freetype::CodeToUnicode(code, 932) != 0) codes.push_back(code);
    }
  }
  return codes;
}

Font* MakeFont(int height) {
  return tesra::platform::CreateFont({nullptr, height, 400, false, tesra::platform::kShiftJisCharSet});
}

void RasteriseThousandKanji(benchmark::State& state, GlyphFormat format) {
  std::vector<uint32_t> codes = KanjiCodes();
  Font* font = MakeFont(16);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  std::vector<unsigned char> buffer(4096);
  for (auto _ : state) {
    for (uint32_t code : codes) {
      GlyphMetrics metrics;
      int size = tesra::platform::GetGlyphOutline(font, code, format, &metrics, nullptr, 0);
      int got = tesra::platform::GetGlyphOutline(font, code, format, &metrics, buffer.data(),
                                                 static_cast<uint32_t>(buffer.size()));
      if (size < 0 || got != size) state.SkipWithError("glyph failed");
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  tesra::platform::DeleteFont(font);
}

void BM_Kanji1000Gray16(benchmark::State& state) {
  RasteriseThousandKanji(state, GlyphFormat::Gray16);
}
BENCHMARK(BM_Kanji1000Gray16)->Unit(benchmark::kMillisecond);

void BM_Kanji1000Bitmap(benchmark::State& state) {
  RasteriseThousandKanji(state, GlyphFormat::Bitmap);
}
BENCHMARK(BM_Kanji1000Bitmap)->Unit(benchmark::kMillisecond);

// The peer: FreeType alone on the same face file at the em size the
// service uses for a 16-pixel cell, loading and rendering 8-bit coverage.
void BM_Kanji1000FreeTypeAlone(benchmark::State& state) {
  std::vector<uint32_t> codes = KanjiCodes();
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  FT_Library library;
  FT_Face face;
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
      FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) {
    state.SkipWithError("no face");
    return;
  }
  // Same em size as the service's font: the cell height scaled by the
  // face's em over its cell.
  Font* font = MakeFont(16);
  tesra::platform::TextMetrics metrics;
  tesra::platform::GetTextMetrics(font, &metrics);
  FT_Set_Pixel_Sizes(face, 0, metrics.height - metrics.internalLeading);
  tesra::platform::DeleteFont(font);
  for (auto _ : state) {
    for (uint32_t code : codes) {
      char32_t unicode = tesra::platform::freetype::CodeToUnicode(code, 932);
      if (FT_Load_Char(face, unicode, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        state.SkipWithError("glyph failed");
      }
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}
BENCHMARK(BM_Kanji1000FreeTypeAlone)->Unit(benchmark::kMillisecond);

// Making and deleting a font of a face and size that other fonts already
// use, as the engine does for every font after the first.
void BM_CreateFontOfASharedFace(benchmark::State& state) {
  Font* keep = MakeFont(16);
  for (auto _ : state) {
    Font* font = MakeFont(16);
    benchmark::DoNotOptimize(font);
    tesra::platform::DeleteFont(font);
  }
  tesra::platform::DeleteFont(keep);
}
BENCHMARK(BM_CreateFontOfASharedFace);

}  // namespace

BENCHMARK_MAIN();
