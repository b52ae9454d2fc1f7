// Rectangle copies between RasterImages with clipping, and the 2:1
// reduction that makes the next mip-map level.
#include <algorithm>

#include "engine/image/color_format.h"

using namespace tesra::image;

// Returns 0 when the copy succeeds or clipping leaves nothing, and -1 for a missing image, missing
// pixels or a failed decompression. Compressed images are turned into plain pixels in place, so a
// call can change the source record too, even when nothing ends up being copied.
extern "C" int BlitRasterImage(int x, int y, int w, int h, int destX, int destY,
                               RasterImage* source, RasterImage* dest) {
  if (!source || !dest || !source->pixels || !dest->pixels) return -1;
  if (DecompressRasterImage(source) != 0 || DecompressRasterImage(dest) != 0) return -1;
  // Work in 64 bits so that extreme positions and sizes cannot overflow.
  int64_t sx = x, sy = y, dx = destX, dy = destY, cw = w, ch = h;
  // Cutting n off the front of one rectangle must move the other forward by n, or the pixels would
  // shift. With x = -1, w = 4 and destX = 0, the source clip leaves x = 0, width 3 and destX = 1;
  // a destination 3 wide then cuts the width to 2.
  auto clip = [&](int64_t& pos, int64_t& other, int64_t& size, int64_t limit) {
    if (pos < 0) {
      size += pos;
      other -= pos;
      pos = 0;
    }
    size = std::min(size, limit - pos);
  };
  clip(sx, dx, cw, source->width);
  clip(sy, dy, ch, source->height);
  // The destination clip may raise sx, but it shrinks cw by the same amount, so sx + cw stays
  // within the source.
  clip(dx, sx, cw, dest->width);
  clip(dy, sy, ch, dest->height);
  // The size can be negative here, when a rectangle starts beyond its image. Returning before the
  // casts matters, since only a non-empty clipped rectangle is known to fit in int.
  if (cw <= 0 || ch <= 0) return 0;
  ScreenRect rect{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sx + cw),
                  static_cast<int>(sy + ch)};
  ConvertPixelsFlags flags{};
  flags.paletteRemap = 1;
  return ConvertPixels(dest->pixels, dest->pitch, &dest->format, source->pixels, source->pitch,
                       &source->format, nullptr, 0, nullptr, static_cast<int>(dx),
                       static_cast<int>(dy), &rect, &flags);
}

namespace {

struct Channel {
  uint32_t mask;
  int shift;
};

// Each side must be even or exactly 1, which HalfScaleBlit checks before it picks the pixel size.
template <int Bytes>
int HalfScale(const uint8_t* source, int sourcePitch, int width, int height, uint8_t* dest,
              int destPitch, const ColorFormat& f) {
  const Channel channels[4] = {{f.redMask, f.redShift},
                               {f.greenMask, f.greenShift},
                               {f.blueMask, f.blueShift},
                               {f.alphaMask, f.alphaShift}};
  const int destWidth = width == 1 ? 1 : width / 2;
  const int destHeight = height == 1 ? 1 : height / 2;
  const int stepX = width == 1 ? 0 : 1, stepY = height == 1 ? 0 : 1;
  // A side of 1 averages the same pixel twice, which leaves the pair's mean.
  for (int y = 0; y < destHeight; ++y) {
    const uint8_t* row0 = source + static_cast<ptrdiff_t>(stepY ? y * 2 : 0) * sourcePitch;
    const uint8_t* row1 = row0 + static_cast<ptrdiff_t>(stepY) * sourcePitch;
    uint8_t* out = dest + static_cast<ptrdiff_t>(y) * destPitch;
    for (int x = 0; x < destWidth; ++x) {
      int sx0 = stepX ? x * 2 : 0, sx1 = sx0 + stepX;
      uint32_t p[4] = {LoadPixel(row0 + sx0 * Bytes, Bytes), LoadPixel(row0 + sx1 * Bytes, Bytes),
                       LoadPixel(row1 + sx0 * Bytes, Bytes), LoadPixel(row1 + sx1 * Bytes, Bytes)};
      // Starting from the spare bits keeps them set in the result, since the channels below only
      // fill their own masks.
      uint32_t value = f.SpareBitsMask;
      for (const Channel& c : channels) {
        if (!c.mask) continue;
        uint64_t sum = 0;
        for (uint32_t v : p) sum += (v & c.mask) >> c.shift;
        // The division drops the remainder: channel values 31, 0, 0 and 0 give 7.
        value |= static_cast<uint32_t>(((sum / 4) << c.shift) & c.mask);
      }
      StorePixel(out + x * Bytes, Bytes, value);
    }
  }
  return 0;
}

}  // namespace

extern "C" int HalfScaleBlit(const void* sourcePixels, int sourcePitch, int sourceWidth, int sourceHeight,
                             void* destPixels, int destPitch, const ColorFormat* format) {
  if (!sourcePixels || !destPixels || !format || sourceWidth < 1 || sourceHeight < 1) return -1;
  // An odd side above 1 would leave a last row or column without a partner.
  if ((sourceWidth != 1 && sourceWidth % 2) || (sourceHeight != 1 && sourceHeight % 2)) return -1;
  if (format->compression != 0 || !IsUsableFormat(*format)) return -1;
  const auto* source = static_cast<const uint8_t*>(sourcePixels);
  auto* dest = static_cast<uint8_t*>(destPixels);
  if (format->bytesPerPixel == 2)
    return HalfScale<2>(source, sourcePitch, sourceWidth, sourceHeight, dest, destPitch, *format);
  if (format->bytesPerPixel == 4)
    return HalfScale<4>(source, sourcePitch, sourceWidth, sourceHeight, dest, destPitch, *format);
  // Pixels of 1 or 3 bytes are refused.
  return -1;
}
