// The texture store of a glyph cache (hardware mode): the cache texture and
// its edge half, the base image the cells are drawn into before each
// changed cell goes to the texture, and drawing a cached glyph as a part of
// that texture, coloured through the draw brightness. The textures belong
// to the engine: every call here that touches them holds an
// EngineImageScope, and no public handle call reaches them.
#include "engine/text/glyph_texture.h"

#include <algorithm>

#include "engine/graphics/draw_state.h"
#include "engine/graphics/image_handles.h"
#include "engine/graphics/image_textures.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/text/glyph_cache.h"

namespace tesra::text {

namespace {

bool Edged(const FontRecord* font) { return (font->fontType & FontTypeEdge) != 0; }
bool Antialiased(const FontRecord* font) { return (font->fontType & FontTypeAntialias) != 0; }

void SetBrightness(uint32_t brightness) {
  SetDrawBright(static_cast<int>(brightness >> 16 & 0xFF), static_cast<int>(brightness >> 8 & 0xFF),
                static_cast<int>(brightness & 0xFF));
}

}  // namespace

int BuildGlyphTexture(FontRecord* font) {
  graphics::EngineImageScope engineImages;
  if (!font->textureLost) return 0;
  font->textureLost = 0;
  ReleaseTextureStore(font);
  const int width = font->cacheWidth * (Edged(font) ? 2 : 1);
  // A 16-bit texture with alpha (anti-aliased types) or with alpha test.
  const int depth = GetImageCreateDepth(), target = GetImageCreateDrawTarget(),
            alpha = GetImageCreateAlpha(), key = GetImageCreateUseTransparentColor();
  SetImageCreateDepth(16);
  SetImageCreateDrawTarget(0);
  SetImageCreateAlpha(Antialiased(font) ? 1 : 0);
  SetImageCreateUseTransparentColor(Antialiased(font) ? 0 : 1);
  int handle = CreateImage(width, font->cacheHeight);
  SetImageCreateDepth(depth);
  SetImageCreateDrawTarget(target);
  SetImageCreateAlpha(alpha);
  SetImageCreateUseTransparentColor(key);
  if (handle < 0) return -1;
  font->cacheTexture = handle;
  if (Edged(font)) {
    font->edgeTexture = CreateDerivedImage(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight, handle);
    if (font->edgeTexture < 0) {
      ReleaseTextureStore(font);
      return -1;
    }
  }
  SetImageLostFlag(handle, &font->textureLost);
  FillImage(handle, 255, 255, 255, 0);
  ResetGlyphCache(font);
  return 0;
}

int SetUpTextureStore(FontRecord* font) {
  SizeTextureCache(font);
  if (BuildGlyphTexture(font) != 0) return -1;
  const int slot = Antialiased(font) ? graphics::TextureAlpha16 : graphics::TextureAlphaTest16;
  const ColorFormat* format = graphics::ColorFormatForD3DFormat(graphics::TextureFormats().slot[slot]);
  if (!format || format->bytesPerPixel != 2) {
    ReleaseTextureStore(font);
    return -1;
  }
  RasterImage& base = font->baseImage;
  base.format = *format;
  base.width = font->cacheWidth * (Edged(font) ? 2 : 1);
  base.height = font->cacheHeight;
  base.pitch = base.width * format->bytesPerPixel;
  base.mipmapCount = 0;
  base.pixels = AllocMemoryZeroed(static_cast<size_t>(base.pitch) * base.height, "", __LINE__);
  if (!base.pixels) {
    ReleaseTextureStore(font);
    return -2;
  }
  return 0;
}

void ReleaseTextureStore(FontRecord* font) {
  graphics::EngineImageScope engineImages;
  if (font->edgeTexture >= 0) DeleteImage(font->edgeTexture);
  // Deleting the cache texture marks it lost; the store is being given up
  // or rebuilt, so the mark is cleared again.
  int lost = font->textureLost;
  if (font->cacheTexture >= 0) DeleteImage(font->cacheTexture);
  font->textureLost = lost;
  font->cacheTexture = font->edgeTexture = -1;
}

void TransferGlyphArea(FontRecord* font, int x, int y, int width, int height) {
  graphics::EngineImageScope engineImages;
  RasterImage& base = font->baseImage;
  if (!base.pixels || font->cacheTexture < 0) return;
  for (int half = 0; half < (Edged(font) ? 2 : 1); ++half) {
    int left = x + half * font->cacheWidth;
    int right = std::min(left + width, half == 0 ? font->cacheWidth : base.width);
    int bottom = std::min(y + height, base.height);
    if (right > left && bottom > y)
      graphics::TransferRasterToImagePart(&base, left, y, right - left, bottom - y, font->cacheTexture);
  }
}

void DrawTextureGlyph(FontRecord* font, const GlyphEntry* entry, int boxX, int boxY, int vertical,
                      uint32_t text, uint32_t edge) {
  graphics::EngineImageScope engineImages;
  int cellX = 0, cellY = 0;
  CellGlyphOrigin(font, entry->cellIndex, &cellX, &cellY);
  const int images[2] = {Edged(font) ? font->edgeTexture : -1, font->cacheTexture};
  const uint32_t colours[2] = {edge, text};
  if (!vertical) {
    for (int i = 0; i < 2; ++i) {
      if (images[i] < 0) continue;
      SetBrightness(colours[i]);
      DrawImagePart(boxX, boxY, cellX, cellY, entry->boxWidth, entry->boxHeight, images[i], 1, 0);
    }
    return;
  }
  // Vertical: the whole texture turned 90 degrees clockwise so that the
  // cell's glyph corner lands on the box's top-right corner, cut to the box
  // (one pixel wider on the left and right).
  const graphics::DrawArea saved = graphics::CurrentDrawArea();
  const int boxRight = boxX + entry->boxHeight, boxBottom = boxY + entry->boxWidth;
  SetDrawArea(std::max(saved.left, boxX - 1), std::max(saved.top, boxY),
              std::min(saved.right, boxRight + 1), std::min(saved.bottom, boxBottom));
  if (!graphics::CurrentDrawArea().empty) {
    // Image point (tx, ty) goes to (boxRight + cellY - ty, boxY - cellX + tx);
    // the edge half is an image of its own, cacheWidth wide, the cache
    // texture twice that for edged types.
    const float height = static_cast<float>(font->cacheHeight);
    const float right = static_cast<float>(boxRight + cellY) - 0.5f,
                top = static_cast<float>(boxY - cellX) - 0.5f;
    for (int i = 0; i < 2; ++i) {
      if (images[i] < 0) continue;
      int imageWidth = 0;
      GetImageSize(images[i], &imageWidth, nullptr);
      const float width = static_cast<float>(imageWidth);
      SetBrightness(colours[i]);
      DrawImageQuad(right, top, right, top + width, right - height, top + width, right - height,
                    top, images[i], 1);
    }
  }
  SetDrawArea(saved.given[0], saved.given[1], saved.given[2], saved.given[3]);
}

}  // namespace tesra::text
