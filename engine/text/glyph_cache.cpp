// The glyph cache of a font: store sizing, the ring of cells, string codes
// collected into one batch, and the encoding of rasterised glyphs into
// memory-store cells (1-bit coverage, body/edge marks, 4-bit levels) and
// texture-store cells (white with coverage in the alpha field).
#include "engine/text/glyph_cache.h"

#include <cstring>

#include "engine/platform/font.h"
#include "engine/text/font_handle.h"
#include "engine/text/glyph_texture.h"

namespace tesra::text {

namespace {

// Half widths of the mask rows for edge sizes 2 to 4 (row width 2r + 1).
constexpr int kEdge2Rows[5] = {1, 2, 2, 2, 1};
constexpr int kEdge3Rows[7] = {0, 2, 2, 3, 2, 2, 0};
constexpr int kEdge4Rows[9] = {2, 3, 4, 4, 4, 4, 4, 3, 2};

// A single 0x20 or the Shift-JIS full-width space 81 40, tested the same way for every
// charsetIndex. CacheGlyphs gives these an advance but no box and never rasterises them.
bool IsSpaceCode(const uint8_t* code) {
  return (code[0] == 0x20 && code[1] == 0) || (code[0] == 0x81 && code[1] == 0x40);
}

// Calls visit(dx, dy) once for every offset of the edge neighbourhood of
// an edge size (InEdgeNeighbourhood), row by row.
template <typename Visit>
void ForEachEdgeNeighbour(int edge, Visit&& visit) {
  // The centre is skipped for edge size 1 only. Sizes 2 and up visit (0, 0) too, so the callers'
  // visitors must cope with being handed the glyph pixel itself.
  for (int dy = -edge; dy <= edge; ++dy) {
    int reach = EdgeRowReach(edge, dy);
    for (int dx = -reach; dx <= reach; ++dx) {
      if (edge == 1 && dx == 0 && dy == 0) continue;
      visit(dx, dy);
    }
  }
}

// Glyph levels as the cache stores them: 1 bit for type 0, else bytes.
int GlyphLevel(const uint8_t* bitmap, int pitch, int gx, int gy, bool oneBit) {
  // One-bit rows hold the leftmost pixel in the top bit: gx 10 reads byte 1 shifted right by 7 - 2
  // = 5.
  const uint8_t* row = bitmap + static_cast<size_t>(gy) * pitch;
  if (oneBit) return (row[gx >> 3] >> (7 - (gx & 7))) & 1;
  return row[gx];
}

// Draws a rasterised glyph into a memory-store cell, clipped to the cell.
void DrawGlyphIntoMemoryCell(FontRecord* font, int cellY, const uint8_t* bitmap, int pitch,
                             int boxWidth, int boxHeight) {
  // Takes no x because memory cells are stacked in a single column. The cell must have been
  // cleared first: the edge cases below compare with and merge into what is already there.
  const int cell = font->cellSize;
  const int edge = (font->fontType & FontTypeEdge) ? font->edgeSize : 0;
  uint8_t* cellTop = font->memoryBits + static_cast<size_t>(cellY) * font->memoryPitch;
  if (font->fontType == FontTypePlain) {
    // Bitmap and cell share the one-bit row layout, and plain glyphs have no edge to shift them,
    // so whole rows are copied. Taking the smaller pitch keeps the copy inside both the source row
    // and the cell row.
    int rows = boxHeight < cell ? boxHeight : cell;
    int bytes = pitch < font->memoryPitch ? pitch : font->memoryPitch;
    for (int gy = 0; gy < rows; ++gy) {
      memcpy(cellTop + static_cast<size_t>(gy) * font->memoryPitch,
             bitmap + static_cast<size_t>(gy) * pitch, bytes);
    }
    return;
  }
  const bool oneBit = font->fontType == FontTypeEdge;
  auto cellAt = [&](int px, int py) -> uint8_t* {
    // Needed for edge neighbours, which can fall outside the cell. The glyph pixel itself never
    // yields null, as px and py start at edge and the loops break at cell.
    if (px < 0 || py < 0 || px >= cell || py >= cell) return nullptr;
    return cellTop + static_cast<size_t>(py) * font->memoryPitch + px;
  };
  for (int gy = 0; gy < boxHeight; ++gy) {
    int py = gy + edge;
    if (py >= cell) break;
    for (int gx = 0; gx < boxWidth; ++gx) {
      int px = gx + edge;
      if (px >= cell) break;
      int v = GlyphLevel(bitmap, pitch, gx, gy, oneBit);
      if (v == 0) continue;
      uint8_t* at = cellAt(px, py);
      switch (font->fontType) {
        // Levels are stored one lower so that 16 fits in four bits as 15. Level 1 therefore
        // becomes 0, the same as an empty pixel.
        case FontTypeAntialias: *at = static_cast<uint8_t>(v - 1); break;
        case FontTypeEdge:
          *at = 1;
          // Body wins over edge in either order: writing 1 replaces a 2 left by an earlier
          // neighbour, and the test for 1 keeps a later neighbour from marking over the body.
          ForEachEdgeNeighbour(edge, [&](int dx, int dy) {
            uint8_t* n = cellAt(px + dx, py + dy);
            if (n != nullptr && *n != 1) *n = 2;
          });
          break;
        default: {  // anti-aliased with edge
          // The low nibble is the body and the high nibble the edge. OR keeps an edge level that
          // earlier neighbours put here.
          int level = v - 1;
          *at = static_cast<uint8_t>(*at | level);
          // The edge keeps the strongest level among the glyph pixels that reach it, without
          // touching the body: a byte 0x35 met by level 9 becomes 0x95, and a later level 4 leaves
          // it alone.
          ForEachEdgeNeighbour(edge, [&](int dx, int dy) {
            uint8_t* n = cellAt(px + dx, py + dy);
            if (n != nullptr && (*n >> 4) < level)
              *n = static_cast<uint8_t>((*n & 0x0F) | (level << 4));
          });
          break;
        }
      }
    }
  }
}

void ClearCell(FontRecord* font, int x, int y) {
  // A memory cell spans the full pitch, so clearing cellSize rows from y clears just this cell and
  // x is not needed.
  if (!font->useTexture) {
    memset(font->memoryBits + static_cast<size_t>(y) * font->memoryPitch, 0,
           static_cast<size_t>(font->memoryPitch) * font->cellSize);
    return;
  }
  RasterImage* base = &font->baseImage;
  if (base->pixels == nullptr) return;
  // Edged types keep a second picture of each cell, the edge, cacheWidth pixels to the right; both
  // halves must be emptied before the cell is reused.
  int halves = (font->fontType & FontTypeEdge) ? 2 : 1;
  for (int half = 0; half < halves; ++half) {
    int left = x + half * font->cacheWidth;
    int right = left + font->cellSize;
    int bottom = y + font->cellSize;
    // The one-pixel offset from CellGlyphOrigin can push the last cell past the end: with cellSize
    // 64 and a 512-pixel side it runs from 449 to 513.
    if (right > base->width) right = base->width;
    if (bottom > base->height) bottom = base->height;
    if (right > left && bottom > y) ClearRasterRect(base, left, y, right - left, bottom - y);
  }
}

}  // namespace

// Pixels reached left and right of the centre on row dy, or -1 for a row outside the mask. Size 1
// gives a plus shape, sizes 2 to 4 use the tables indexed by dy + edgeSize, and larger sizes fill
// a full square. For size 3, dy -1 reads kEdge3Rows[2] = 2, a row five pixels wide.
int EdgeRowReach(int edgeSize, int dy) {
  if (dy < -edgeSize || dy > edgeSize) return -1;
  switch (edgeSize) {
    case 1: return dy == 0 ? 1 : 0;
    case 2: return kEdge2Rows[dy + 2];
    case 3: return kEdge3Rows[dy + 3];
    case 4: return kEdge4Rows[dy + 4];
    default: return edgeSize;
  }
}

// Must agree with ForEachEdgeNeighbour, including the centre, which is left out for size 1 only.
bool InEdgeNeighbourhood(int edgeSize, int dx, int dy) {
  int reach = EdgeRowReach(edgeSize, dy);
  if (reach < 0) return false;
  if (edgeSize == 1 && dx == 0 && dy == 0) return false;
  return dx >= -reach && dx <= reach;
}

// Needs a cellSize above zero, since it divides by it.
void SizeTextureCache(FontRecord* font) {
  int width = 512;
  int height = 512;
  const int cell = font->cellSize;
  // Doubles the shorter side, width first, until at least 10 whole cells fit. A cell of 200 gives
  // 2 x 2 = 4 in 512 x 512, then 5 x 2 = 10 in 1024 x 512, and stops there.
  while ((width / cell) * (height / cell) < 10) {
    if (width <= height) {
      width *= 2;
    } else {
      height *= 2;
    }
  }
  int count = (width / cell) * (height / cell);
  font->cacheWidth = width;
  font->cacheHeight = height;
  // The cap leaves room in entries for the end marker that ResetGlyphCache writes at index
  // cellCount.
  font->cellCount = count > kMaxGlyphCells ? kMaxGlyphCells : count;
  font->cellsPerColumn = height / cell;
  font->textureLost = 1;
}

void SizeMemoryCache(FontRecord* font) {
  const int cell = font->cellSize;
  font->memoryBitsPerPixel = font->fontType == FontTypePlain ? 1 : 8;
  // Shares a fixed number of pixels among the cells, within 20 to kMaxGlyphCells: cell 24 gives
  // 327680 / 576 = 568, while cell 200 gives 8 and is raised to 20. The 64-bit product keeps a
  // large cell from overflowing.
  long long count = 0x50000LL / (static_cast<long long>(cell) * cell);
  if (count < 20) count = 20;
  if (count > kMaxGlyphCells) count = kMaxGlyphCells;
  font->cellCount = static_cast<int>(count);
  font->cacheWidth = cell;
  font->cacheHeight = cell * font->cellCount;
  // A single column of cells, so CellGlyphOrigin returns x = 0 for each of them.
  font->cellsPerColumn = font->cellCount;
  // Rounds one-bit rows up to whole bytes: a cell of 50 takes 7.
  font->memoryPitch = (cell * font->memoryBitsPerPixel + 7) / 8;
}

// Tries the texture store first when useTexture is set. A result of -2 ends the set-up with an
// error; any other failure falls back to the memory store.
int SetUpGlyphStore(FontRecord* font) {
  if (font->useTexture) {
    int made = SetUpTextureStore(font);
    if (made == 0) return 0;
    if (made == -2) {
      return LogWrite("\225\266\216\232\203L\203\203\203b\203V\203\205\212\356\226{\203C\203\201\201[\203W\227p\202\314\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n
    }
    LogWrite("\203e\203N\203X\203`\203\203\225\266\216\232\203L\203\203\203b\203V\203\205\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャ文字キャッシュの作成に失敗しました\n
    // The other routines choose their store by this flag, so it must be cleared before the memory
    // store is used.
    font->useTexture = 0;
  }
  // Has to come before the allocation, which depends on memoryPitch and cacheHeight, and it
  // replaces any cell layout set for a texture.
  SizeMemoryCache(font);
  size_t bytes = static_cast<size_t>(font->memoryPitch) * font->cacheHeight;
  font->memoryBits = static_cast<uint8_t*>(AllocMemory(bytes, "", __LINE__));
  if (font->memoryBits == nullptr) {
    return LogWrite("\203t\203H\203\223\203g\202\314\203L\203\203\203b\203V\203\205\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275 in CreateFontToHandle");  // フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle
  }
  memset(font->memoryBits, 0, bytes);
  return 0;
}

// Clearing each pointer after its block is freed lets a second call skip both. Entries and lookup
// slots are left as they are.
void ReleaseGlyphStore(FontRecord* font) {
  ReleaseTextureStore(font);
  if (font->memoryBits != nullptr) FreeMemory(font->memoryBits);
  font->memoryBits = nullptr;
  if (font->baseImage.pixels != nullptr) FreeMemory(font->baseImage.pixels);
  font->baseImage.pixels = nullptr;
}

// Run this after the store is sized, because cellCount decides which entries get a cell and where
// the -1 marker goes. It empties the bookkeeping only; CacheGlyphs clears each cell's pixels when
// it takes the cell.
void ResetGlyphCache(FontRecord* font) {
  memset(font->lookup, 0, sizeof font->lookup);
  memset(font->entries, 0, sizeof font->entries);
  for (int i = 0; i < font->cellCount; ++i) font->entries[i].cellIndex = i;
  font->entries[font->cellCount].cellIndex = -1;
  font->ringPosition = 0;
}

// Cells are numbered down each column, then across. With cellSize 24 and 21 cells per column,
// index 22 lies at (24, 24), or (25, 25) in the texture store.
void CellGlyphOrigin(const FontRecord* font, int cellIndex, int* x, int* y) {
  *x = (cellIndex / font->cellsPerColumn) * font->cellSize;
  *y = (cellIndex % font->cellsPerColumn) * font->cellSize;
  if (font->useTexture) {
    *x += 1;
    *y += 1;
  }
}

// Splits text into 3-byte codes and caches the missing glyphs in one batch. The caller's codes
// buffer needs 3 bytes for each byte examined. A glyph that cannot be rasterised does not change
// the result; -1 comes only from a failed allocation, before codes, the lookup or characterCount
// is touched.
int PrepareStringCodes(FontRecord* font, const char* text, int limit, uint8_t* codes, int* characterCount) {
  TextState& state = State();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int length = static_cast<int>(strlen(text));
  // The limit counts bytes and decides only where a character may start: a two-byte character
  // whose lead byte is the last one allowed is still taken whole.
  if (limit >= 0 && limit < length) length = limit;

  uint8_t* newCodes = state.newCodeBuffer;
  void* allocated = nullptr;
  // There are never more characters than bytes, so 256 bytes fill newCodeBuffer at most exactly.
  // That buffer is shared through State, so calls must not overlap.
  if (length > kFixedStringBytes) {
    allocated = AllocMemory(static_cast<size_t>(length) * 3, "", __LINE__);
    if (allocated == nullptr) return -1;
    newCodes = static_cast<uint8_t*>(allocated);
  }

  int count = 0;
  int newCount = 0;
  for (int at = 0; at < length;) {
    uint8_t first = bytes[at];
    uint8_t second = 0;
    if (IsLeadByte(first, font->charsetIndex)) {
      // The terminator at the latest; never beyond it.
      second = bytes[at + 1];
      // A lead byte followed by the terminator counts as a one-byte character. Stepping by 2 there
      // would jump over the terminator.
      at += second != 0 ? 2 : 1;
    } else {
      at += 1;
    }
    uint8_t* code = codes + static_cast<size_t>(count) * 3;
    code[0] = first;
    code[1] = second;
    code[2] = 0;
    ++count;
    GlyphLookupSlot& slot = font->lookup[CacheCode(code)];
    // Setting cached here is a temporary mark that keeps a repeated character out of the batch.
    // The batch stops at cellCount because one more would wrap the ring and evict its own first
    // glyph; later new characters still get their codes but stay uncached.
    if (!slot.cached && newCount < font->cellCount) {
      slot.cached = 1;
      memcpy(newCodes + static_cast<size_t>(newCount) * 3, code, 3);
      ++newCount;
    }
  }
  // Removes the temporary marks before rasterising, so a glyph that fails is not left marked as
  // cached with no entry behind it.
  for (int i = 0; i < newCount; ++i) font->lookup[CacheCode(newCodes + i * 3)].cached = 0;
  if (newCount > 0) CacheGlyphs(font, newCount, newCodes);
  if (allocated != nullptr) FreeMemory(allocated);
  *characterCount = count;
  return 0;
}

// Puts each code into the next cell of the ring, replacing what was there. Returns the entry of
// the last code, or null when that one failed or count is 0. Codes must be new to the cache and no
// more than cellCount, as PrepareStringCodes ensures.
GlyphEntry* CacheGlyphs(FontRecord* font, int count, const uint8_t* codes) {
  GlyphEntry* last = nullptr;
  const bool antialias = (font->fontType & FontTypeAntialias) != 0;
  const platform::GlyphFormat format = antialias ? platform::GlyphFormat::Gray16
                                                 : platform::GlyphFormat::Bitmap;
  const int edge = (font->fontType & FontTypeEdge) ? font->edgeSize : 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* code = codes + static_cast<size_t>(i) * 3;
    last = nullptr;
    GlyphEntry* entry = &font->entries[font->ringPosition];
    // Unlinks the glyph that held this cell; otherwise its lookup slot would lead to an entry that
    // now describes another character.
    if (entry->valid) {
      entry->slot->cached = 0;
      entry->slot->entry = nullptr;
      entry->valid = 0;
    }
    int cellX, cellY;
    CellGlyphOrigin(font, entry->cellIndex, &cellX, &cellY);
    ClearCell(font, cellX, cellY);

    platform::GlyphMetrics metrics;
    // With no buffer this call only asks for the bitmap size and the metrics; the second call
    // below fetches the pixels.
    int size = platform::GetGlyphOutline(font->fontObject, PlatformCode(code), format, &metrics,
                                         nullptr, 0);
    if (size < 0) {
      LogWrite("GetGlyphOutline \212\326\220\224\202\252\216\270\224s\202\265\202\334\202\265\202\275\n");  // GetGlyphOutline 関数が失敗しました\n
      // ringPosition has not moved, so the next code reuses this emptied cell.
      continue;
    }
    entry->advance = static_cast<int16_t>(metrics.cellIncX);
    // The blackBoxY test also protects the division by it further down. The advance is already
    // set, so blank characters still move the pen.
    if (IsSpaceCode(code) || size == 0 || metrics.blackBoxY <= 0) {
      entry->offsetX = 0;
      entry->offsetY = 0;
      entry->boxWidth = 0;
      entry->boxHeight = 0;
    } else {
      uint8_t* bitmap = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(size), "", __LINE__));
      if (bitmap == nullptr) {
        // The code below uses bitmap without another check and so depends on FatalExit not
        // returning.
        FatalExit("\203A\203\223\203`\203G\203C\203\212\203A\203X\225\266\216\232\216\346\223\276\227p\203o\203b\203t\203@\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275");  // アンチエイリアス文字取得用バッファの確保に失敗しました
      }
      if (platform::GetGlyphOutline(font->fontObject, PlatformCode(code), format, &metrics, bitmap,
                                    static_cast<uint32_t>(size)) < 0) {
        FreeMemory(bitmap);
        LogWrite("GetGlyphOutline \212\326\220\224\202\252\216\270\224s\202\265\202\334\202\265\202\275\n");  // GetGlyphOutline 関数が失敗しました\n
        continue;
      }
      // Rows are padded to 4 bytes, so the pitch comes from the total size and not from the width:
      // 432 bytes over 18 rows give 24, even if the glyph is only 21 wide.
      int pitch = size / metrics.blackBoxY / 4 * 4;
      entry->offsetX = static_cast<int16_t>(metrics.originX);
      // originY is measured up from the baseline, so ascent 14 and originY 12 put the box 2 pixels
      // below the top of the line.
      entry->offsetY = static_cast<int16_t>(font->ascent - metrics.originY);
      // A box wider or taller than the cell (slanted glyphs) is cut to it,
      // so that drawing never reads a neighbouring cell.
      const int room = font->cellSize - (font->useTexture ? 1 : 0) - 2 * edge;
      // With cellSize 24 and edge 2, room is 20 in the memory store and 19 in the texture store.
      // Only the box is cut; pitch still describes the full bitmap, so rows stay aligned.
      int boxWidth = metrics.blackBoxX < room ? metrics.blackBoxX : room;
      int boxHeight = metrics.blackBoxY < room ? metrics.blackBoxY : room;
      if (boxWidth < 0) boxWidth = 0;
      if (boxHeight < 0) boxHeight = 0;
      entry->boxWidth = static_cast<int16_t>(boxWidth);
      entry->boxHeight = static_cast<int16_t>(boxHeight);
      if (font->useTexture) {
        DrawGlyphIntoTextureCell(font, cellX, cellY, bitmap, pitch, boxWidth, boxHeight);
        // Plain types send the whole cell; edged ones their box with its edge.
        if (edge) {
          TransferGlyphArea(font, cellX, cellY, boxWidth + 2 * edge, boxHeight + 2 * edge);
        } else {
          TransferGlyphArea(font, cellX, cellY, font->cellSize, font->cellSize);
        }
      } else {
        DrawGlyphIntoMemoryCell(font, cellY, bitmap, pitch, boxWidth, boxHeight);
      }
      FreeMemory(bitmap);
    }
    // Added after drawing, because the drawing routines take the box without its edge. The offsets
    // stay as they are, so the body sits edge pixels inside the enlarged box. Blank characters
    // grow as well, from 0 to 2 * edge.
    if (edge) {
      entry->advance = static_cast<int16_t>(entry->advance + 2 * edge);
      entry->boxWidth = static_cast<int16_t>(entry->boxWidth + 2 * edge);
      entry->boxHeight = static_cast<int16_t>(entry->boxHeight + 2 * edge);
    }
    // Entry and slot point at each other: drawing goes from code to entry, eviction from entry
    // back to slot. Both links must be set before valid, which lets a later pass follow
    // entry->slot.
    GlyphLookupSlot* slot = &font->lookup[CacheCode(code)];
    slot->cached = 1;
    slot->entry = entry;
    entry->slot = slot;
    entry->valid = 1;
    // Moves on only after success. Replacement follows the order of caching, so using a glyph does
    // not make it stay longer.
    if (++font->ringPosition >= font->cellCount) font->ringPosition = 0;
    last = entry;
  }
  return last;
}

void DrawGlyphIntoTextureCell(FontRecord* font, int x, int y, const uint8_t* bitmap, int pitch,
                              int boxWidth, int boxHeight) {
  RasterImage* base = &font->baseImage;
  // Draws only into 16-bit images; for others it returns and leaves the base image unchanged.
  if (base->pixels == nullptr || base->format.bytesPerPixel != 2) return;
  const ColorFormat& f = base->format;
  const uint32_t white = f.redMask | f.greenMask | f.blueMask;
  const uint32_t alpha = f.alphaMask;
  const int edge = (font->fontType & FontTypeEdge) ? font->edgeSize : 0;
  const bool antialias = (font->fontType & FontTypeAntialias) != 0;
  // Places a 4-bit level at the top of the alpha field: a field of 4 bits at bit 12 and one of 1
  // bit at bit 15 both give 12. It turns negative when the field ends below bit 4.
  const int levelShift = f.alphaShift + f.alphaWidth - 4;
  auto pixelAt = [&](int px, int py) -> uint16_t* {
    if (px < 0 || py < 0 || px >= base->width || py >= base->height) return nullptr;
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(base->pixels) +
                                       static_cast<size_t>(py) * base->pitch) +
           px;
  };
  auto fromLevel = [&](int v) -> uint16_t {
    // Zero needs its own case: a - 1 would wrap to all ones and make an empty pixel fully opaque.
    if (v <= 0) return static_cast<uint16_t>(white);
    // With levelShift 12, level 16 gives 0x10000 - 1 = 0xFFFF, full alpha, and level 8 gives
    // 0x7FFF, which is 7 in a 4-bit alpha field. The bits below the alpha end up white.
    uint32_t a = levelShift >= 0 ? (static_cast<uint32_t>(v) << levelShift) : (v >> -levelShift);
    return static_cast<uint16_t>((a - 1) | white);
  };
  const int areaW = boxWidth + 2 * edge;
  const int areaH = boxHeight + 2 * edge;
  // Plain types fill the whole box, covered or not.
  if (!edge) {
    for (int gy = 0; gy < boxHeight; ++gy) {
      for (int gx = 0; gx < boxWidth; ++gx) {
        uint16_t* p = pixelAt(x + gx, y + gy);
        if (p == nullptr) continue;
        int v = GlyphLevel(bitmap, pitch, gx, gy, !antialias);
        *p = antialias ? fromLevel(v) : static_cast<uint16_t>(v ? white | alpha : white);
      }
    }
    return;
  }
  // Edged types: the edge half sits cacheWidth to the right.
  const int edgeOffset = font->cacheWidth;
  if (!antialias) {
    for (int gy = 0; gy < boxHeight; ++gy) {
      for (int gx = 0; gx < boxWidth; ++gx) {
        if (!GlyphLevel(bitmap, pitch, gx, gy, true)) continue;
        int px = x + edge + gx;
        int py = y + edge + gy;
        if (uint16_t* p = pixelAt(px, py)) *p = static_cast<uint16_t>(white | alpha);
        // Neighbours are marked in the edge half only, so body and edge never overwrite each other
        // as they could in a memory cell.
        ForEachEdgeNeighbour(edge, [&](int dx, int dy) {
          uint16_t* n = pixelAt(px + dx + edgeOffset, py + dy);
          if (n != nullptr && (*n & alpha) == 0) *n = static_cast<uint16_t>(white | alpha);
        });
      }
    }
    return;
  }
  // Anti-aliased edges: raw levels first (edge = union of neighbour
  // coverage), then every pixel of the area in both halves converted.
  for (int gy = 0; gy < boxHeight; ++gy) {
    for (int gx = 0; gx < boxWidth; ++gx) {
      // For now the 16-bit pixels hold plain levels, not colours. This needs an area that starts
      // at zero, which CacheGlyphs provides by calling ClearCell first.
      int v = GlyphLevel(bitmap, pitch, gx, gy, false);
      if (v == 0) continue;
      int px = x + edge + gx;
      int py = y + edge + gy;
      if (uint16_t* p = pixelAt(px, py)) *p = static_cast<uint16_t>(v);
      ForEachEdgeNeighbour(edge, [&](int dx, int dy) {
        uint16_t* n = pixelAt(px + dx + edgeOffset, py + dy);
        if (n == nullptr) return;
        // Multiplies the uncovered parts, so coverage adds up without passing 16: e 8 and v 8 give
        // (256 - 64) / 16 = 12, and e 0 gives v. The memory store keeps the maximum instead.
        int e = *n;
        *n = static_cast<uint16_t>((256 - (16 - e) * (16 - v)) / 16);
      });
    }
  }
  // Must wait until all glyph pixels are in, since the blend above reads levels back, and must
  // convert each pixel just once, as a colour read as a level would give a wrong alpha. Untouched
  // pixels of the area become white with zero alpha.
  for (int half = 0; half < 2; ++half) {
    for (int ay = 0; ay < areaH; ++ay) {
      for (int ax = 0; ax < areaW; ++ax) {
        uint16_t* p = pixelAt(x + ax + half * edgeOffset, y + ay);
        if (p != nullptr) *p = fromLevel(*p);
      }
    }
  }
}

}  // namespace tesra::text
