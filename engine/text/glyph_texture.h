// The texture store of a glyph cache, used while the hardware render device
// is in use: a 16-bit texture image holding the cells (and for edged types
// their edges in a right half), filled from a base image in the texture's
// format, from which glyphs are drawn as image parts.
#pragma once

#include <cstdint>

#include "engine/text/font_record.h"

namespace tesra::text {

// Sizes the texture store, builds the texture and makes the base image:
// 0; -1 when the texture cannot be built (the font then keeps its cache in
// memory); -2 when the base image's memory cannot be had.
int SetUpTextureStore(FontRecord* font);
// While the texture is lost (textureLost 1): makes the cache texture (and
// the edge half as an image of its own), registers textureLost as its lost
// flag and empties the cache. 0, or -1 when the image cannot be made.
int BuildGlyphTexture(FontRecord* font);
// Deletes the cache texture and its edge half.
void ReleaseTextureStore(FontRecord* font);
// Sends the width x height area at (x, y) of the base image to the texture
// (and the same area of the edge half for edged types).
void TransferGlyphArea(FontRecord* font, int x, int y, int width, int height);
// Draws a cached glyph whose box has its top-left corner at (boxX, boxY):
// the edge (edged types) in the edge brightness, then the glyph in the text
// brightness (0xFFRRGGBB values). Vertical glyphs are turned 90 degrees
// clockwise into a box boxHeight wide and boxWidth high.
void DrawTextureGlyph(FontRecord* font, const GlyphEntry* entry, int boxX, int boxY, int vertical,
                      uint32_t text, uint32_t edge);

}  // namespace tesra::text
