// The core of string drawing: one pass over a string's character codes that
// measures it, writes the cached glyphs of a memory-store font into a
// MEMIMG, or draws those of a texture-store font as image parts; the pen
// kept in doubles.
#include "engine/text/string_draw.h"

#include <cstring>

#include "engine/graphics/draw_coordinates.h"
#include "engine/graphics/draw_state.h"
#include "engine/image/draw_rules.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/glyph_texture.h"

namespace tesra::text {

namespace {

// Turns a string into glyph entries and places their boxes along a pen. DrawStringCore prepares
// the character codes, looks up or caches each glyph, then hands the box to DrawMemoryGlyph or
// DrawTextureGlyph, or only adds up advances when measuring. DrawStringInMemory sits above it and
// calls it twice, first to measure and then to draw, into the target or into a work image that the
// renderer blends. Both share the renderer's draw state in use, whose brightness goes into the
// colours, and the code buffer in State(). State changed for a draw is put back before returning.
int CacheValue(const FontRecord* font, int x, int y) {
  const uint8_t* row = font->memoryBits + static_cast<size_t>(y) * font->memoryPitch;
  if (font->memoryBitsPerPixel == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return row[x];
}

// Per-channel mix of edge and text colour of the anti-aliased edged type:
// E + (T - E) * k / 256, rounded toward minus infinity.
uint32_t MixChannels(uint32_t text, uint32_t edge, int k, bool sixteenBit) {
  // k counts 256ths of text colour: 0 gives the edge colour and 256 the text colour. With t = 0, e
  // = 31 and k = 128 the product -3968 shifts down to -16, so the channel becomes 15. Only colour
  // bits are set in the result, which lets the caller OR the alpha in above them.
  struct Field {
    int shift, mask;
  };
  static constexpr Field k16[3] = {{11, 0x1F}, {5, 0x3F}, {0, 0x1F}};
  static constexpr Field k32[3] = {{16, 0xFF}, {8, 0xFF}, {0, 0xFF}};
  const Field* fields = sixteenBit ? k16 : k32;
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    int t = static_cast<int>(text >> fields[i].shift) & fields[i].mask;
    int e = static_cast<int>(edge >> fields[i].shift) & fields[i].mask;
    int c = e + (((t - e) * k) >> 8);
    out |= static_cast<uint32_t>(c & fields[i].mask) << fields[i].shift;
  }
  return out;
}

// At two bytes per pixel the cast drops everything from bit 16 up, including an alpha placed
// there. memcpy lets at have any alignment.
void StorePixel(uint8_t* at, int bytes, uint32_t value) {
  if (bytes == 2) {
    uint16_t v = static_cast<uint16_t>(value);
    memcpy(at, &v, 2);
  } else {
    memcpy(at, &value, 4);
  }
}

}  // namespace

TextColorForms MakeTextColorForms(ColorValue color, int brightRed, int brightGreen, int brightBlue) {
  int r = 0, g = 0, b = 0;
  UnpackColor(color, &r, &g, &b);
  // The scaling is done in integers and rounds down: 250 at brightness 128 gives 32000 / 255 =
  // 125. The draw brightness is therefore already in both forms, and whoever draws the result
  // again must not apply it a second time.
  r = r * brightRed / 255;
  g = g * brightGreen / 255;
  b = b * brightBlue / 255;
  TextColorForms forms;
  forms.brightness = 0xFF000000u | (static_cast<uint32_t>(r) << 16) |
                     (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  // Bits that PackColor sets even for black are masked out, so a pixel compares equal by its
  // colour bits and the alpha field is free to be ORed in.
  forms.memory = PackColor(r, g, b) & ~PackColor(0, 0, 0);
  return forms;
}

// The clip rectangle is first turned into a range of glyph pixels, so the loops need no test per
// pixel. clip must already lie inside target, because StorePixel is called without a further
// bounds check; DrawStringCore passes an area cut to the image.
void DrawMemoryGlyph(const FontRecord* font, const GlyphEntry* entry, image::MEMIMG* target,
                     const image::MemImgRect& clip, int boxX, int boxY, int vertical, uint32_t text,
                     uint32_t edge) {
  const int w = entry->boxWidth;
  const int h = entry->boxHeight;
  int gxBegin, gxEnd, gyBegin, gyEnd;
  if (!vertical) {
    gxBegin = clip.left - boxX;
    gxEnd = clip.right - boxX;
    gyBegin = clip.top - boxY;
    gyEnd = clip.bottom - boxY;
  } else {
    // Target x falls as gy grows, so the right clip edge sets the first row and the left one the
    // last. The + 1 keeps the range half-open: with boxX 19 and clip 10 to 40, gyBegin is -20
    // (then 0) and gyEnd is 10, and row 9 lands on x = 10.
    gyBegin = boxX - clip.right + 1;
    gyEnd = boxX - clip.left + 1;
    gxBegin = clip.top - boxY;
    gxEnd = clip.bottom - boxY;
  }
  if (gxBegin < 0) gxBegin = 0;
  if (gyBegin < 0) gyBegin = 0;
  if (gxEnd > w) gxEnd = w;
  if (gyEnd > h) gyEnd = h;
  // A box wholly outside the clip leaves an empty or inverted range and ends here, before the
  // cache is read.
  if (gxBegin >= gxEnd || gyBegin >= gyEnd) return;

  int cellX, cellY;
  CellGlyphOrigin(font, entry->cellIndex, &cellX, &cellY);
  const int bytes = image::MemImgBytesPerPixel(target);
  const bool sixteenBit = target->base->colorType == image::MemImgColor16;
  const int alphaShift = sixteenBit ? 16 : 24;
  const int pitch = target->base->pitch;
  for (int gy = gyBegin; gy < gyEnd; ++gy) {
    for (int gx = gxBegin; gx < gxEnd; ++gx) {
      int v = CacheValue(font, cellX + gx, cellY + gy);
      // Value 0 is background in each font type, so the target pixel keeps what it had.
      if (v == 0) continue;
      uint32_t out;
      switch (font->fontType) {
        case FontTypePlain: out = text; break;
        case FontTypeEdge:
          // An edge font's cache holds 1 for the letter itself and 2 for its edge; other values
          // draw nothing.
          if (v == 1) {
            out = text;
          } else if (v == 2) {
            out = edge;
          } else {
            continue;
          }
          break;
        case FontTypeAntialias: out = (static_cast<uint32_t>(v * 16) << alphaShift) | text; break;
        default: {
          // The remaining type packs two levels into a byte, the letter in the low four bits and
          // the edge in the high four.
          int body = v & 0x0F;
          int rim = v >> 4;
          if (body == 15) {
            out = (255u << alphaShift) | text;
          } else if (body > 0) {
            // The edge fills part of what the letter leaves open, and k is the letter's share of
            // the sum in 256ths. Body 8 over rim 15 gives alpha 128 + 7 * 15 = 233 and k = 32768 /
            // 233 = 140. body is at least 1 here, so alpha is never a zero divisor, and rim 0
            // gives k = 256, pure text colour.
            int alpha = body * 16 + (15 - body) * rim;
            int k = body * 4096 / alpha;
            out = (static_cast<uint32_t>(alpha) << alphaShift) | MixChannels(text, edge, k, sixteenBit);
          } else {
            // rim is not zero here, since v as a whole was not.
            out = (static_cast<uint32_t>(rim * 16) << alphaShift) | edge;
          }
          break;
        }
      }
      int dx = vertical ? boxX - gy : boxX + gx;
      int dy = vertical ? boxY + gx : boxY + gy;
      StorePixel(target->pixels + static_cast<size_t>(dy) * pitch + static_cast<size_t>(dx) * bytes,
                 bytes, out);
    }
  }
}

// The handle is tested before the text, so a bad handle gives -1 even for an empty string. Null or
// empty text returns 0 and leaves outSize untouched; callers that read it must set it beforehand.
int DrawStringCore(int draw, int x, int y, const char* text, ColorValue color,
                   image::MEMIMG* target, const image::MemImgRect* clip, int fontHandle,
                   ColorValue edgeColor, int byteCount, int vertical, int* outSize) {
  FontRecord* font = GetFontRecord(fontHandle);
  if (font == nullptr) return -1;
  const image::MemImgDrawState& drawState = image::MemImgDrawStateInUse();
  TextColorForms textForms = MakeTextColorForms(color, drawState.brightRed, drawState.brightGreen,
                                                drawState.brightBlue);
  TextColorForms edgeForms = MakeTextColorForms(edgeColor, drawState.brightRed,
                                                drawState.brightGreen, drawState.brightBlue);
  if (text == nullptr || text[0] == '\0') return 0;
  int length = static_cast<int>(strlen(text));
  // -1 and counts past the terminator mean the whole string; other negative counts become 0. For
  // "aaaa", 99 turns into 4.
  if (byteCount == -1 || byteCount > length) byteCount = length;
  if (byteCount < 0) byteCount = 0;

  // Memory-mode drawing needs a valid target; without one it only measures.
  // Texture mode draws through the 2D drawing calls and needs none.
  const bool textureDraw = draw && font->useTexture && font->cacheTexture >= 0;
  image::MemImgRect area{0, 0, 0, 0};
  if (textureDraw) {
    // Drawn below with the brightness of each colour; put back at the end.
  } else if (draw && target != nullptr && image::IsMemImgValid(target)) {
    area = {0, 0, target->width, target->height};
    if (clip != nullptr) {
      if (clip->left > area.left) area.left = clip->left;
      if (clip->top > area.top) area.top = clip->top;
      if (clip->right < area.right) area.right = clip->right;
      if (clip->bottom < area.bottom) area.bottom = clip->bottom;
    }
  } else {
    // From here on, draw alone tells whether target and area may be used.
    draw = 0;
  }

  TextState& state = State();
  uint8_t* codes = state.codeBuffer;
  void* allocated = nullptr;
  // Codes take three bytes each, with room for one per byte of text, so 300 bytes of text ask for
  // 900. Longer strings get a block of their own, which every return below has to free.
  if (byteCount > kFixedStringBytes) {
    allocated = AllocMemory(static_cast<size_t>(byteCount) * 3, "", __LINE__);
    if (allocated == nullptr) return -1;
    codes = static_cast<uint8_t*>(allocated);
  }
  int count = 0;
  if (PrepareStringCodes(font, text, byteCount, codes, &count) != 0) {
    if (allocated != nullptr) FreeMemory(allocated);
    return -1;
  }

  // Taken as a copy, so the values survive the brightness and blend image changes made while
  // glyphs are drawn.
  const graphics::DrawState savedDraw = graphics::CurrentDrawState();
  if (textureDraw) SetBlendImage(-1);
  double pen = 0.0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* code = codes + static_cast<size_t>(i) * 3;
    GlyphLookupSlot& slot = font->lookup[CacheCode(code)];
    // Measuring fills the cache too, so a string that has been measured usually finds its glyphs
    // ready when drawn.
    GlyphEntry* entry = slot.cached ? slot.entry : CacheGlyphs(font, 1, code);
    // Glyphs written before the failing one stay in the target; only the draw state and the code
    // block are put back.
    if (entry == nullptr) {
      if (textureDraw) {
        SetDrawBright(savedDraw.brightRed, savedDraw.brightGreen, savedDraw.brightBlue);
        if (savedDraw.blendImage != -1) SetBlendImage(savedDraw.blendImage);
      }
      LogWrite("\203e\203L\203X\203g\203L\203\203\203b\203V\203\205\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275");  // テキストキャッシュの作成に失敗しました
      if (allocated != nullptr) FreeMemory(allocated);
      return -1;
    }
    // The single-byte space 0x20 and the full-width space 0x81 0x40 skip drawing but still move
    // the pen.
    const bool space = (code[0] == 0x20 && code[1] == 0) || (code[0] == 0x81 && code[1] == 0x40);
    // Glyph boxes are placed in 64 bits: text may start anywhere an int
    // reaches, and a box beyond every target stays beyond it when clamped.
    const int64_t p = static_cast<int64_t>(pen);
    if (textureDraw && !space && (entry->boxWidth != 0 || entry->boxHeight != 0)) {
      if (!vertical) {
        DrawTextureGlyph(font, entry, graphics::ClampedDrawSum(x + p + entry->offsetX),
                         graphics::ClampedDrawSum(int64_t{y} + entry->offsetY), 0,
                         textForms.brightness, edgeForms.brightness);
      } else {
        // The texture path wants the left edge of the turned box, while the memory path below
        // wants its right column. With x 0, cellHeight 24, offsetY 4 and boxHeight 10 this gives
        // 10 and the other 19, whose last row, gy = 9, lands on 10 as well.
        DrawTextureGlyph(font, entry,
                         graphics::ClampedDrawSum(int64_t{x} + font->cellHeight - entry->offsetY -
                                                  entry->boxHeight),
                         graphics::ClampedDrawSum(y + p + entry->offsetX), 1, textForms.brightness,
                         edgeForms.brightness);
      }
    } else if (draw && !space && (entry->boxWidth != 0 || entry->boxHeight != 0) && !font->useTexture) {
      if (!vertical) {
        DrawMemoryGlyph(font, entry, target, area, graphics::ClampedDrawSum(x + p + entry->offsetX),
                        graphics::ClampedDrawSum(int64_t{y} + entry->offsetY), 0, textForms.memory,
                        edgeForms.memory);
      } else {
        DrawMemoryGlyph(font, entry, target, area,
                        graphics::ClampedDrawSum(int64_t{x} + font->cellHeight - entry->offsetY - 1),
                        graphics::ClampedDrawSum(y + p + entry->offsetX), 1, textForms.memory,
                        edgeForms.memory);
      }
    }
    pen += entry->advance;
  }
  if (textureDraw) {
    SetDrawBright(savedDraw.brightRed, savedDraw.brightGreen, savedDraw.brightBlue);
    if (savedDraw.blendImage != -1) SetBlendImage(savedDraw.blendImage);
  }
  int total = graphics::ClampedDrawInt(pen);
  if (outSize != nullptr) {
    outSize[0] = vertical ? font->cellHeight : total;
    outSize[1] = vertical ? total : font->cellHeight;
  }
  if (allocated != nullptr) FreeMemory(allocated);
  return total;
}

namespace {

// Rectangles that do not meet collapse to zero size instead of an inverted one: 0 to 10 against 20
// to 30 gives left 20 and right 20.
image::MemImgRect Intersect(const image::MemImgRect& a, const image::MemImgRect& b) {
  image::MemImgRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                      a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

void DrawStringInMemory(const MemoryDrawContext& context, int x, int y, const char* text,
                        ColorValue color, int fontHandle, ColorValue edgeColor, int vertical) {
  FontRecord* font = GetFontRecord(fontHandle);
  image::MEMIMG* target = context.target;
  if (font == nullptr || target == nullptr || !image::IsMemImgValid(target)) return;
  // Stays zero for empty text, which then gives an empty workRect and draws nothing.
  int size[2] = {0, 0};
  // The measuring pass also caches the glyphs, so a glyph that cannot be made stops the call
  // before target or work image is touched.
  if (DrawStringCore(0, x, y, text, color, nullptr, nullptr, fontHandle, edgeColor, -1, vertical, size) < 0) {
    return;
  }
  // Tested as a bit, because the type with both edge and anti-aliasing carries it too and also
  // needs a work image with alpha.
  const bool antialias = (font->fontType & FontTypeAntialias) != 0;
  if (!antialias && image::BlendModeCopies(context.blendMode, context.blendParam)) {
    DrawStringCore(1, x, y, text, color, target, &context.drawArea, fontHandle, edgeColor, -1,
                   vertical, nullptr);
    return;
  }

  image::MEMIMG* work = antialias ? context.textAlphaWork : context.textWork;
  if (work == nullptr || !image::IsMemImgValid(work)) return;
  const image::MemImgDrawState& renderer = image::MemImgDrawStateInUse();
  if (antialias) {
    // Colour 0 also has alpha 0, so the cleared background adds nothing when the image is blended.
    work->base->transparentColor = 0;
  } else {
    // The key must never be a colour the text is drawn in.
    TextColorForms t = MakeTextColorForms(color, renderer.brightRed, renderer.brightGreen,
                                          renderer.brightBlue);
    TextColorForms e = MakeTextColorForms(edgeColor, renderer.brightRed, renderer.brightGreen,
                                          renderer.brightBlue);
    uint32_t pixelMask = image::MemImgBytesPerPixel(work) == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // The mask makes the step wrap within the pixel size, 0xFFFF going to 0 at two bytes. With
    // text 1, edge 2 and an old key of 1 the loop stops at 3. The key stays in the image, so the
    // next string starts from it.
    uint32_t key = work->base->transparentColor & pixelMask;
    while (key == t.memory || key == e.memory) key = (key + 1) & pixelMask;
    work->base->transparentColor = key;
  }
  // A string larger than the work image is cut to it.
  image::MemImgRect workRect = Intersect({0, 0, size[0], size[1]}, {0, 0, work->width, work->height});
  if (workRect.right <= 0 || workRect.bottom <= 0) return;
  // Only this rectangle is cleared; pixels of earlier strings stay beyond it, which is why the
  // draw area below must not reach further.
  image::ClearMemImg(work, &workRect, work->base->transparentColor);
  DrawStringCore(1, 0, 0, text, color, work, &workRect, fontHandle, edgeColor, -1, vertical, nullptr);

  // The work image holds the final colours: drawn at brightness white and
  // only over the string's rectangle.
  image::MemImgDrawState onTarget = renderer;
  onTarget.drawArea = Intersect({x, y, graphics::ClampedDrawSum(int64_t{x} + workRect.right),
                              graphics::ClampedDrawSum(int64_t{y} + workRect.bottom)},
                             context.drawArea);
  // The colours were scaled while drawing into the work image. Scaling again would darken them
  // twice, 255 at brightness 128 going to 128 and then 64.
  onTarget.brightRed = onTarget.brightGreen = onTarget.brightBlue = 255;
  // The blend mode used here is the renderer state's own, copied into onTarget; context.blendMode
  // only chose the path above, so the two have to agree.
  image::UseMemImgDrawState(&onTarget);
  image::DrawMemImg(target, work, x, y, 1, context.blendImage);
  // onTarget is a local variable, so the previous state must be in use again before it goes out of
  // scope.
  image::UseMemImgDrawState(&renderer);
}

}  // namespace tesra::text
