// String drawing inside the engine: the measuring and drawing core that
// both draw paths and the on-screen log use.
#pragma once

#include <cstdint>

#include "engine/image/memimg.h"
#include "engine/text/font_record.h"

namespace tesra::text {

// A text or edge colour under the draw brightness in the two forms string
// drawing uses: the brightness value 0xFF000000 | r << 16 | g << 8 | b of
// texture mode and the screen-format pixel without its unused top bits of
// memory mode.
struct TextColorForms {
  uint32_t brightness;
  uint32_t memory;
};
TextColorForms MakeTextColorForms(ColorValue color, int brightRed, int brightGreen, int brightBlue);

// Measures (draw 0) or draws (draw 1) byteCount bytes (-1: all) of text
// with its top-left corner at (x, y) into target, writing only inside clip
// (intersected with the target). vertical 1 runs top to bottom with every
// glyph turned 90 degrees clockwise. outSize, when not null, gets the
// string's width and height (cellHeight across the line). Colours are
// ColorValues and take the draw brightness. Returns the total advance in
// pixels, or -1 for an invalid handle, a glyph that could not be cached or
// no memory for a long string's codes.
int DrawStringCore(int draw, int x, int y, const char* text, ColorValue color,
                   image::MEMIMG* target, const image::MemImgRect* clip, int fontHandle,
                   ColorValue edgeColor, int byteCount, int vertical, int* outSize);

// Writes one cached glyph of a memory-store font into target: the box of
// entry at box position (boxX, boxY) for horizontal text; vertical turns it
// clockwise with pixel (gx, gy) landing on (boxX - gy, boxY + gx). Only the
// pixels inside clip are written.
void DrawMemoryGlyph(const FontRecord* font, const GlyphEntry* entry, image::MEMIMG* target,
                     const image::MemImgRect& clip, int boxX, int boxY, int vertical, uint32_t text,
                     uint32_t edge);

// What the memory-mode path draws with: the software draw target, its draw
// area, the blend mode (0 none, 1 alpha, ...) and parameter, the two text
// work images (screen-sized, without and with alpha) and the blend image.
struct MemoryDrawContext {
  image::MEMIMG* target;
  image::MemImgRect drawArea;
  int blendMode;
  int blendParam;
  image::MEMIMG* textWork;
  image::MEMIMG* textAlphaWork;
  const image::MEMIMG* blendImage;
};

// Draws a string in memory mode: straight into the target when the font is
// not anti-aliased and nothing is blended (no blending, or alpha at 255);
// otherwise into the matching work image (the plain one's transparent
// colour moved on until it differs from text and edge colour), which the
// software renderer then draws onto the target under the current blend
// mode, brightness white, limited to the string's rectangle.
void DrawStringInMemory(const MemoryDrawContext& context, int x, int y, const char* text,
                        ColorValue color, int fontHandle, ColorValue edgeColor, int vertical);

}  // namespace tesra::text
