// The glyph cache every font owns: a grid of square cells that glyphs are
// rasterised into on first use, kept in a memory bitmap (software renderer)
// or in a cache texture (hardware device), replaced in ring order.
#pragma once

#include <cstdint>

#include "engine/text/font_record.h"

namespace tesra::text {

// Sizes the store of a new font and allocates it. Texture mode falls back to
// memory mode when the cache texture cannot be built. Returns 0, or -1 with
// the reason logged (no memory).
int SetUpGlyphStore(FontRecord* font);
// Empties the cache: every lookup slot and entry cleared, entry i names cell
// i, the ring starts at cell 0.
void ResetGlyphCache(FontRecord* font);
// Releases what SetUpGlyphStore allocated.
void ReleaseGlyphStore(FontRecord* font);

// Texture-mode geometry: from 512 x 512, the smaller side (width on ties)
// doubles until at least 10 cells fit; sets cacheWidth, cacheHeight,
// cellCount (at most 2024), cellsPerColumn, and textureLost = 1.
void SizeTextureCache(FontRecord* font);
// Memory-mode geometry: one column of 0x50000 / cellSize^2 cells (20 to
// 2024), 1 bit a pixel for type 0 and 8 for the others.
void SizeMemoryCache(FontRecord* font);

// Top-left corner of a cell's glyph area (one pixel in from the cell corner
// in texture mode).
void CellGlyphOrigin(const FontRecord* font, int cellIndex, int* x, int* y);

// Converts up to limit bytes of text (-1: all of it) into 3-byte codes at
// codes (room for 3 bytes per byte) and caches, in one batch, every code not
// in the cache yet - at most cellCount of them. A lead byte at the end takes
// the following byte (the terminator at the latest) as its second byte.
// Returns 0, or -1 when the work lists of a long string cannot be allocated.
int PrepareStringCodes(FontRecord* font, const char* text, int limit, uint8_t* codes, int* characterCount);
// Rasterises each of count 3-byte codes into the cell at the ring position,
// evicting what the cell held. Returns the entry of the last code, or null
// when the last code could not be rasterised (or count is 0).
GlyphEntry* CacheGlyphs(FontRecord* font, int count, const uint8_t* codes);

// Edge neighbourhood of an edge size: the half width of mask row dy
// (-edge..edge); -1 when the row holds nothing. Size 1 is the four direct
// neighbours (row 0 reaches 1, rows -1 and 1 only the centre column).
int EdgeRowReach(int edgeSize, int dy);
// Whether offset (dx, dy) belongs to the neighbourhood.
bool InEdgeNeighbourhood(int edgeSize, int dx, int dy);

// Encodes a rasterised glyph into the texture-store cell of baseImage whose
// glyph area starts at (x, y): white colour bits, coverage in the alpha field
// of the cache format, edges at x + cacheWidth for edged types.
void DrawGlyphIntoTextureCell(FontRecord* font, int x, int y, const uint8_t* bitmap, int pitch,
                              int boxWidth, int boxHeight);

}  // namespace tesra::text
