// Pixel transfers into MEMIMGs without blending: from raster images (with
// their palette and an optional alpha picture) and between MEMIMGs, both
// through the pixel converter.
#include "engine/image/color_format.h"
#include "engine/image/memimg_internal.h"
#include "engine/image/transfer_clip.h"

namespace tesra::image {

namespace {

// The shared format of image with its own palette filled in.
void FormatWithPalette(const MEMIMG* image, ColorFormat* format) {
  *format = *image->base->format;
  if (image->base->paletteFlag && image->base->paletteMemory)
    memcpy(format->palette, image->base->paletteMemory, sizeof(format->palette));
}

// The palette entries in the pixel layout of the MEMIMG's colour type.
void RebuildScreenPalette(MemImgBase* base, const PaletteEntry* entries) {
  memcpy(base->paletteMemory, entries, 256 * sizeof(PaletteEntry));
  const ColorFormat* layout = MemImgFormat(base->colorType, 0, base->alphaFlag);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = entries[i];
    base->screenPalette[i] = PackPixel(layout, e.red, e.green, e.blue, e.alpha);
  }
}

}  // namespace

int BlitRasterToMemImg(RasterImage* raster, const RasterImage* alphaPicture, MEMIMG* image, int sourceX,
                       int sourceY, int width, int height, int destX, int destY, int keyToAlpha) {
  if (!raster || !IsMemImgValid(image)) return -1;
  if (raster->format.compression != 0 && DecompressRasterImage(raster) != 0) return -1;
  if (!raster->pixels) return -1;
  MemImgBase* base = image->base;
  base->cachedState[0] = base->cachedState[1] = 0;
  if (base->paletteFlag && raster->format.bytesPerPixel != 1) return -1;
  if (base->paletteFlag) RebuildScreenPalette(base, raster->format.palette);

  const MemImgRect sourceLimit = RasterSourceLimit(raster, alphaPicture);
  const bool usesAlphaPicture = AlphaPictureUsed(alphaPicture);
  Transfer t{sourceX, sourceY, destX, destY, width, height};
  if (!ClipTransfer(&t, sourceLimit, MemImgRect{0, 0, image->width, image->height})) return 0;
  const int bytes = MemImgBytesPerPixel(image);
  const int rasterBytes = raster->format.bytesPerPixel;
  const auto* from = static_cast<const uint8_t*>(raster->pixels);

  if (base->paletteFlag) {
    // Indices stay as they are; the palette came with them.
    for (int row = 0; row < t.height; ++row)
      memcpy(PixelAt<uint8_t>(image, t.destX, t.destY + row),
             from + static_cast<size_t>(t.sourceY + row) * raster->pitch + t.sourceX,
             static_cast<size_t>(t.width));
    return 0;
  }
  if (base->colorType == MemImgSingle8 || base->colorType == MemImgSingle16) {
    // Black colour with red as alpha: the level is the source alpha, or the
    // red channel of a source without alpha.
    const ColorFormat& f = raster->format;
    for (int row = 0; row < t.height; ++row) {
      const uint8_t* in = from + static_cast<size_t>(t.sourceY + row) * raster->pitch +
                          static_cast<size_t>(t.sourceX) * rasterBytes;
      uint8_t* out = PixelAt<uint8_t>(image, 0, t.destY + row) + static_cast<size_t>(t.destX) * bytes;
      for (int i = 0; i < t.width; ++i, in += rasterBytes) {
        uint32_t value = LoadPixel(in, rasterBytes);
        if (rasterBytes == 1) value = PaletteEntryValue(f.palette[value]);
        int red, green, blue, alpha;
        UnpackPixel(&f, value, &red, &green, &blue, &alpha);
        const uint32_t level = static_cast<uint32_t>(f.alphaWidth ? alpha : red);
        if (bytes == 1) {
          out[i] = static_cast<uint8_t>(level);
        } else {
          reinterpret_cast<uint16_t*>(out)[i] = static_cast<uint16_t>(level * 257);
        }
      }
    }
    return 0;
  }

  ConvertPixelsFlags flags{};
  flags.keyToAlpha = keyToAlpha ? 1 : 0;
  int red, green, blue;
  UnpackPixel(base->format, base->transparentColor, &red, &green, &blue, nullptr);
  flags.keyColor = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                   static_cast<uint32_t>(blue);
  const ScreenRect rect{t.sourceX, t.sourceY, t.sourceX + t.width, t.sourceY + t.height};
  const int result = ConvertPixels(image->pixels, base->pitch, base->format, raster->pixels, raster->pitch,
                                   &raster->format, usesAlphaPicture ? alphaPicture->pixels : nullptr,
                                   usesAlphaPicture ? alphaPicture->pitch : 0,
                                   usesAlphaPicture ? &alphaPicture->format : nullptr, t.destX,
                                   t.destY, &rect, &flags);
  return result == 0 ? 0 : -1;
}

int BlitMemImg(MEMIMG* dest, const MEMIMG* source, const MemImgRect* sourceRect, int x, int y) {
  if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return -1;
  MemImgRect sourceLimit{0, 0, source->width, source->height};
  Transfer t{0, 0, x, y, source->width, source->height};
  if (sourceRect) {
    t.sourceX = sourceRect->left;
    t.sourceY = sourceRect->top;
    t.width = static_cast<int>(std::clamp<int64_t>(int64_t{sourceRect->right} - sourceRect->left, 0,
                                                   INT32_MAX));
    t.height = static_cast<int>(std::clamp<int64_t>(int64_t{sourceRect->bottom} - sourceRect->top,
                                                    0, INT32_MAX));
  }
  if (!ClipTransfer(&t, sourceLimit, MemImgRect{0, 0, dest->width, dest->height})) return 0;
  if (!dest->pixels || !source->pixels) return 0;
  dest->base->cachedState[0] = dest->base->cachedState[1] = 0;
  const MemImgBase* from = source->base;
  const MemImgBase* to = dest->base;
  if (from->format == to->format) {
    // Same layout (palette images share their indices' meaning only with
    // the same palette; the view of one image onto itself is the common case).
    const int bytes = MemImgBytesPerPixel(dest);
    // Overlapping views of one image copy rows away from the overlap.
    const bool upwards = dest->pixels > source->pixels;
    for (int k = 0; k < t.height; ++k) {
      const int row = upwards ? t.height - 1 - k : k;
      memmove(PixelAt<uint8_t>(dest, 0, t.destY + row) + static_cast<size_t>(t.destX) * bytes,
              PixelAt<uint8_t>(source, 0, t.sourceY + row) + static_cast<size_t>(t.sourceX) * bytes,
              static_cast<size_t>(t.width) * bytes);
    }
    return 0;
  }
  ColorFormat sourceFormat, destFormat;
  FormatWithPalette(source, &sourceFormat);
  FormatWithPalette(dest, &destFormat);
  // The converter addresses both images from their views' first pixels.
  const ScreenRect rect{t.sourceX, t.sourceY, t.sourceX + t.width, t.sourceY + t.height};
  const int result = ConvertPixels(dest->pixels, to->pitch, &destFormat, source->pixels, from->pitch,
                                   &sourceFormat, nullptr, 0, nullptr, t.destX, t.destY, &rect, nullptr);
  return result == 0 ? 0 : -1;
}

}  // namespace tesra::image
