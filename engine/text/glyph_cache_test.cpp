// The glyph cache: store sizes, the ring and its eviction, string codes,
// cell contents of every type against the rasteriser's own bitmaps, the
// edge masks, and texture-store cell encodings.
#include "engine/text/glyph_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/font.h"
#include "tests/support/text_test_fixture.h"

namespace tesra::text {
namespace {

using GlyphCacheTest = TextTest;

// Checks the cache by looking straight into a font's record after driving it through its public
// calls. The fixture tests create a font, fetch its record, let PrepareStringCodes or CacheGlyphs
// fill the cells, then read the lookup slots, entries and memory bits, so a string has to be
// prepared before its entries are looked at. The geometry and texture-cell tests work on bare
// records with no font created. For cell contents, Rasterise fetches the same glyph from the
// platform and ReferenceCellValue works out the expected pixel from it.
int Make(int size, int type = -1, int edge = -1) {
  return CreateFontToHandle(nullptr, size, -1, type, -1, edge, 0, -1, -1);
}

// The cells come from arithmetic that can be redone by hand. In memory, 40 gives 327680 / 1600 =
// 204, 200 would give 8 and is raised to 20, and 8 would give 5120 and is cut to 2024. In a
// texture, 300 fits 1 cell at 512 x 512, 3 at 1024 x 512, 9 at 1024 x 1024 and 6 x 3 = 18 at 2048
// x 1024.
TEST(GlyphStoreSizes, MemoryAndTextureGeometry) {
  struct Case {
    int cell;
    int memoryCells;
    int textureWidth, textureHeight, textureCells, perColumn;
  } cases[] = {
      {40, 204, 512, 512, 144, 12}, {200, 20, 1024, 512, 10, 2},   {136, 20, 1024, 512, 21, 3},
      {128, 20, 512, 512, 16, 4},   {8, 2024, 512, 512, 2024, 64}, {48, 142, 512, 512, 100, 10},
      {300, 20, 2048, 1024, 18, 3},
  };
  for (const Case& c : cases) {
    FontRecord font{};
    font.cellSize = c.cell;
    font.fontType = 0;
    SizeMemoryCache(&font);
    EXPECT_EQ(font.cellCount, c.memoryCells) << c.cell;
    EXPECT_EQ(font.cellsPerColumn, c.memoryCells);
    EXPECT_EQ(font.cacheWidth, c.cell);
    EXPECT_EQ(font.cacheHeight, c.cell * c.memoryCells);
    EXPECT_EQ(font.memoryBitsPerPixel, 1);
    // One-bit rows are rounded up to whole bytes with no wider alignment: a 300-pixel cell takes
    // 307 / 8 = 38 bytes.
    EXPECT_EQ(font.memoryPitch, (c.cell + 7) / 8);
    font.fontType = 2;
    SizeMemoryCache(&font);
    EXPECT_EQ(font.memoryPitch, c.cell);
    SizeTextureCache(&font);
    EXPECT_EQ(font.cacheWidth, c.textureWidth) << c.cell;
    EXPECT_EQ(font.cacheHeight, c.textureHeight);
    EXPECT_EQ(font.cellCount, c.textureCells);
    EXPECT_EQ(font.cellsPerColumn, c.perColumn);
    EXPECT_EQ(font.textureLost, 1);
  }
}

// A row of reach r is 2r + 1 pixels wide, so the size 3 widths 1, 5, 5, 7 stand for reaches 0, 2,
// 2, 3. A change to a mask changes the edges drawn for edged fonts, and this table has to follow
// it.
TEST(GlyphStoreSizes, EdgeMasksHaveTheirRowWidths) {
  std::vector<std::vector<int>> widths = {{1, 3, 1},
                                          {3, 5, 5, 5, 3},
                                          {1, 5, 5, 7, 5, 5, 1},
                                          {5, 7, 9, 9, 9, 9, 9, 7, 5},
                                          {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}};
  for (int e = 1; e <= 5; ++e) {
    std::vector<int> got;
    for (int dy = -e; dy <= e; ++dy) {
      int count = 0;
      // Scans one column past the edge size on both sides, so a row that reaches too far shows up
      // as a larger count.
      for (int dx = -e - 1; dx <= e + 1; ++dx) {
        // The size 1 mask leaves out its own centre; counting it here lets the table give that row
        // as 3, like a solid row.
        if (InEdgeNeighbourhood(e, dx, dy) || (e == 1 && dx == 0 && dy == 0)) ++count;
        // Symmetric about both axes.
        EXPECT_EQ(InEdgeNeighbourhood(e, dx, dy), InEdgeNeighbourhood(e, -dx, -dy));
      }
      got.push_back(count);
    }
    EXPECT_EQ(got, widths[e - 1]) << "edge " << e;
  }
  // Size 1 is the four direct neighbours, without the pixel itself.
  EXPECT_FALSE(InEdgeNeighbourhood(1, 0, 0));
  EXPECT_TRUE(InEdgeNeighbourhood(2, 0, 0));
}

TEST_F(GlyphCacheTest, FortyPixelFontHoldsItsCellCountAndCachesFirstUse) {
  int font = Make(40);
  FontRecord* record = GetFontRecord(font);
  // Uses the record's own cell size, since the cell need not equal the requested 40. The plain
  // quotient holds while it lies between 20 and 2024.
  EXPECT_EQ(record->cellCount, 0x50000 / (record->cellSize * record->cellSize));
  uint8_t codes[3 * 16];
  int count = 0;
  // "Aあ" + a lone lead byte at the end.
  ASSERT_EQ(PrepareStringCodes(record, "A\202\240\202", -1, codes, &count), 0);
  ASSERT_EQ(count, 3);
  // The lone lead byte has taken the string's terminator as its second byte, giving 82 00 00.
  const uint8_t want[9] = {'A', 0, 0, 0x82, 0xA0, 0, 0x82, 0, 0};
  EXPECT_EQ(memcmp(codes, want, 9), 0);
  EXPECT_EQ(record->lookup['A'].cached, 1);
  // The lookup index has the first byte in the low half: 0x82 + 0xA0 * 256 = 0xA082. The lone lead
  // byte, with second byte 0, therefore lands in slot 0x82.
  EXPECT_EQ(record->lookup[0xA082].cached, 1);
  EXPECT_EQ(record->lookup[0x82].cached, 1);
  EXPECT_EQ(record->ringPosition, 3);
  EXPECT_EQ(record->lookup['A'].entry, &record->entries[0]);
  // Slot and entry point at each other. The link back is what leads from a reused cell to the slot
  // of the character that has to be marked as no longer cached.
  EXPECT_EQ(record->entries[0].slot, &record->lookup['A']);
  // The same string again caches nothing new.
  ASSERT_EQ(PrepareStringCodes(record, "A\202\240", -1, codes, &count), 0);
  EXPECT_EQ(record->ringPosition, 3);
  // A byte limit cuts the string; a lead byte at the limit still takes its
  // second byte.
  ASSERT_EQ(PrepareStringCodes(record, "xy\202\242z", 3, codes, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(codes[6], 0x82);
  EXPECT_EQ(codes[7], 0xA2);
  EXPECT_EQ(record->lookup['z'].cached, 0);
}

// A batch stops at the cell count because a larger one would overwrite its own first glyphs. Codes
// are still produced for the whole string, so the count is 25 while five letters stay uncached,
// and callers have to expect that.
TEST_F(GlyphCacheTest, MoreDistinctCharactersThanCellsEvictTheOldest) {
  int font = Make(200);  // 20 cells
  FontRecord* record = GetFontRecord(font);
  ASSERT_EQ(record->cellCount, 20);
  std::string text;
  for (int i = 0; i < 25; ++i) text += static_cast<char>('A' + i);
  std::vector<uint8_t> codes(text.size() * 3);
  int count = 0;
  ASSERT_EQ(PrepareStringCodes(record, text.c_str(), -1, codes.data(), &count), 0);
  EXPECT_EQ(count, 25);
  // The batch takes the first 20 only.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(record->lookup['A' + i].cached, i < 20 ? 1 : 0) << i;
  // Twenty glyphs in twenty cells bring the ring back to its start.
  EXPECT_EQ(record->ringPosition, 0);
  // One more glyph takes cell 0 from 'A', the next cell 1 from 'B'.
  GlyphEntry* entry = CacheGlyphs(record, 1, codes.data() + 20 * 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cellIndex, 0);
  EXPECT_EQ(record->lookup['A'].cached, 0);
  EXPECT_EQ(record->lookup['A'].entry, nullptr);
  EXPECT_EQ(record->lookup['U'].entry, entry);
  CacheGlyphs(record, 1, codes.data() + 21 * 3);
  EXPECT_EQ(record->lookup['B'].cached, 0);
  EXPECT_EQ(record->ringPosition, 2);
  EXPECT_EQ(CacheGlyphs(record, 0, codes.data()), nullptr);
}

TEST_F(GlyphCacheTest, SpacesKeepOnlyTheirAdvance) {
  for (int type : {0, 1, 2, 3}) {
    int font = Make(24, type);
    FontRecord* record = GetFontRecord(font);
    uint8_t codes[3 * 4];
    int count = 0;
    // The bytes 81 40 are the double-byte space, which lookup index 0x4081 names below.
    ASSERT_EQ(PrepareStringCodes(record, " \201\100", -1, codes, &count), 0);
    for (int code : {0x20, 0x4081}) {
      GlyphEntry* entry = record->lookup[code].entry;
      ASSERT_NE(entry, nullptr);
      // Odd types are edged, and the edge adds its size on both sides, so a blank glyph still has
      // a box of twice the edge size.
      int edge = (type & 1) ? 2 * record->edgeSize : 0;
      EXPECT_EQ(entry->boxWidth, edge);
      EXPECT_EQ(entry->boxHeight, edge);
      EXPECT_GT(entry->advance, edge);
    }
    // Nothing was written into the store.
    size_t bytes = static_cast<size_t>(record->memoryPitch) * record->cacheHeight;
    EXPECT_TRUE(std::all_of(record->memoryBits, record->memoryBits + bytes,
                            [](uint8_t b) { return b == 0; }));
    DeleteFontHandle(font);
  }
}

// The rasteriser's own glyph, for the references below.
struct RawGlyph {
  platform::GlyphMetrics m{};
  std::vector<uint8_t> bits;
  int pitch = 0;
  // Points outside the black box read as 0, which lets callers probe neighbours beyond the glyph's
  // border. In one-bit rows the leftmost pixel is the top bit: x = 10 is read from byte 1, shifted
  // right by 5.
  int Level(int x, int y, bool oneBit) const {
    if (x < 0 || y < 0 || x >= m.blackBoxX || y >= m.blackBoxY) return 0;
    const uint8_t* row = bits.data() + static_cast<size_t>(y) * pitch;
    return oneBit ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
  }
};

RawGlyph Rasterise(FontRecord* record, uint32_t code, bool antialias) {
  RawGlyph g;
  auto format = antialias ? platform::GlyphFormat::Gray16 : platform::GlyphFormat::Bitmap;
  // The first call, without a buffer, yields the size needed; the second fills the bits.
  int size = platform::GetGlyphOutline(record->fontObject, code, format, &g.m, nullptr, 0);
  g.bits.resize(size);
  platform::GetGlyphOutline(record->fontObject, code, format, &g.m, g.bits.data(), size);
  // A glyph without rows would otherwise divide by zero.
  g.pitch = g.m.blackBoxY ? size / g.m.blackBoxY : 0;
  return g;
}

// What a memory cell must hold at (x, y), written from the cell-content
// rules pixel by pixel: the glyph sits edgeSize in from the corner; an edge
// pixel takes the largest (type 3) or any (type 1) covered neighbour.
int ReferenceCellValue(const RawGlyph& g, int type, int e, int x, int y) {
  bool oneBit = type < 2;
  int v = g.Level(x - e, y - e, oneBit);
  if (type == 0) return v;
  // Levels 1 to 16 are stored as 0 to 15, so level 1 ends up the same as no coverage.
  if (type == 2) return v > 0 ? v - 1 : 0;
  int rim = 0;
  bool any = false;
  for (int dy = -e; dy <= e; ++dy) {
    for (int dx = -e; dx <= e; ++dx) {
      if (!InEdgeNeighbourhood(e, dx, dy)) continue;
      int n = g.Level(x - e + dx, y - e + dy, oneBit);
      if (n > 0) {
        any = true;
        rim = std::max(rim, n - 1);
      }
    }
  }
  // The glyph wins over its edge: 1 is glyph, 2 is edge alone, 0 is background.
  if (type == 1) return v ? 1 : (any ? 2 : 0);
  // Both coverages share the byte, glyph in the low four bits and edge in the high four. Level 9
  // beside a fully covered neighbour gives 8 | 15 << 4 = 0xF8.
  return (v > 0 ? v - 1 : 0) | (rim << 4);
}

TEST_F(GlyphCacheTest, CellContentsMatchTheRasteriserForEveryTypeAndEdge) {
  struct Case {
    int type, edge, size;
  } cases[] = {{0, 1, 24}, {2, 1, 24}, {1, 1, 24}, {1, 2, 24}, {1, 3, 30}, {1, 4, 30},
               {1, 6, 20}, {3, 1, 24}, {3, 2, 24}, {3, 3, 30}, {3, 4, 30}, {3, 5, 20}};
  // "漢あWg": 漢 (8A BF), あ, W, g
  const char* text = "\212\277\202\240Wg";
  const uint32_t platformCodes[] = {0x8ABF, 0x82A0, 'W', 'g'};
  // The same characters as above with the bytes of the double-byte ones swapped: the platform
  // wants the lead byte high, the lookup wants it low.
  const int cacheCodes[] = {0xBF8A, 0xA082, 'W', 'g'};
  for (const Case& c : cases) {
    int font = CreateFontToHandle(nullptr, c.size, -1, c.type, -1, c.edge, 0, -1, -1);
    ASSERT_NE(font, -1);
    FontRecord* record = GetFontRecord(font);
    ASSERT_EQ(record->fontType, c.type);
    uint8_t codes[3 * 8];
    int count = 0;
    ASSERT_EQ(PrepareStringCodes(record, text, -1, codes, &count), 0);
    // Even types are passed an edge size too, but their cells must show no trace of it.
    int e = (c.type & 1) ? c.edge : 0;
    for (int k = 0; k < 4; ++k) {
      RawGlyph g = Rasterise(record, platformCodes[k], c.type >= 2);
      GlyphEntry* entry = record->lookup[cacheCodes[k]].entry;
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->boxWidth, g.m.blackBoxX + 2 * e);
      EXPECT_EQ(entry->boxHeight, g.m.blackBoxY + 2 * e);
      EXPECT_EQ(entry->offsetX, g.m.originX);
      // Turns the platform's height above the baseline into a distance down from the top of the
      // line: with ascent 20 and origin 17 the box starts 3 rows down.
      EXPECT_EQ(entry->offsetY, record->ascent - g.m.originY);
      EXPECT_EQ(entry->advance, g.m.cellIncX + 2 * e);
      // The memory store is a single column, so the cell index alone gives the first row.
      int cellY = entry->cellIndex * record->cellSize;
      int mismatches = 0;
      // Compares the whole cell, not just the glyph's box, so pixels left outside the box count as
      // mismatches too.
      for (int y = 0; y < record->cellSize; ++y) {
        for (int x = 0; x < record->cellSize; ++x) {
          const uint8_t* row = record->memoryBits + static_cast<size_t>(cellY + y) * record->memoryPitch;
          int got = record->memoryBitsPerPixel == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
          if (got != ReferenceCellValue(g, c.type, e, x, y)) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0) << "type " << c.type << " edge " << c.edge << " glyph " << k;
    }
    DeleteFontHandle(font);
  }
}

TEST_F(GlyphCacheTest, LongStringsUseOneAllocationAndFailCleanly) {
  int font = Make(16);
  FontRecord* record = GetFontRecord(font);
  std::string text;
  for (int i = 0; i < 150; ++i) text += "\202\240";  // "あ" 150 times, 300 bytes
  std::vector<uint8_t> codes(text.size() * 3);
  int count = 0;
  uint32_t blocks = core::LiveBlockCount();
  // The failure is armed for this one call and switched off before the retry, which must then
  // succeed on the same record.
  core::SetHeapFailureCountdown(1);
  EXPECT_EQ(PrepareStringCodes(record, text.c_str(), -1, codes.data(), &count), -1);
  core::SetHeapFailureCountdown(0);
  EXPECT_EQ(core::LiveBlockCount(), blocks);
  EXPECT_EQ(record->lookup[0xA082].cached, 0);
  ASSERT_EQ(PrepareStringCodes(record, text.c_str(), -1, codes.data(), &count), 0);
  EXPECT_EQ(count, 150);
  // The 150 repeats take a single cell, because a character occurring again within one batch is
  // not queued twice.
  EXPECT_EQ(record->ringPosition, 1);
  EXPECT_EQ(core::LiveBlockCount(), blocks);
}

// Coverage turns into alpha as level minus one: 8 becomes 7 and gives 0x7FFF, 16 becomes 15 and
// gives 0xFFFF, and level 1 gives 0x0FFF like an empty pixel. Colour bits stay white even where
// alpha is 0.
TEST(TextureCells, GlyphsAreWhiteWithCoverageInAlpha) {
  // A 3 x 2 glyph: levels 0, 8, 16 / 1, 0, 16 (or bits 0 1 1 / 1 0 1).
  const uint8_t gray[8] = {0, 8, 16, 0, 1, 0, 16, 0};
  const uint8_t bits[8] = {0x60, 0, 0, 0, 0xA0, 0, 0, 0};
  struct Case {
    int type;
    uint32_t alphaMask, redMask, greenMask, blueMask;
    std::vector<uint16_t> want;  // the 3 x 2 box
  } cases[] = {
      {2, 0xF000, 0x0F00, 0x00F0, 0x000F, {0x0FFF, 0x7FFF, 0xFFFF, 0x0FFF, 0x0FFF, 0xFFFF}},
      {0, 0x8000, 0x7C00, 0x03E0, 0x001F, {0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    FontRecord* font = new FontRecord{};
    font->fontType = c.type;
    font->cellSize = 8;
    font->useTexture = 1;
    SizeTextureCache(font);
    ColorFormat format;
    ASSERT_EQ(CreateColorFormat(&format, 16, c.redMask, c.greenMask, c.blueMask, c.alphaMask), 0);
    // Room for one 8-pixel cell is enough because types 0 and 2 have no edge. An edged type would
    // also draw at x + cacheWidth, 512 pixels further right and outside this image.
    ASSERT_EQ(CreateRasterImage(16, 16, &format, &font->baseImage), 0);
    DrawGlyphIntoTextureCell(font, 1, 1, c.type == 2 ? gray : bits, 4, 3, 2);
    for (int i = 0; i < 6; ++i) {
      uint16_t got;
      // Skips the one-pixel margin of the glyph origin (1, 1): i = 4 reads row 2, column 2, at two
      // bytes a pixel.
      memcpy(&got,
             static_cast<uint8_t*>(font->baseImage.pixels) + (1 + i / 3) * font->baseImage.pitch +
                 (1 + i % 3) * 2,
             2);
      EXPECT_EQ(got, c.want[i]) << "type " << c.type << " pixel " << i;
    }
    ReleaseRasterImage(&font->baseImage);
    delete font;
  }
}

}  // namespace
}  // namespace tesra::text
