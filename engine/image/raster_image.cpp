// RasterImage records: creation and release, single-pixel access, clearing
// and mirroring.
#include <cstring>
#include <utility>

#include "engine/image/color_format.h"

using namespace tesra::image;

namespace {

bool Inside(const RasterImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// Does no bounds check; callers test the position first. The factors are widened before
// multiplying, so a large image cannot overflow an int offset.
uint8_t* PixelAt(const RasterImage& image, int x, int y) {
  return static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch +
         static_cast<ptrdiff_t>(x) * image.format.bytesPerPixel;
}

// The image is ready for pixel access: plain pixels (decompressing if need
// be) in a format the loops can trust.
bool ReadyForPixels(RasterImage* image) {
  if (!image || !image->pixels || image->width < 1 || image->height < 1) return false;
  if (image->format.compression != 0 && DecompressRasterImage(image) != 0) return false;
  // The format is tested after decompression, which replaces it. The pitch must cover a whole row,
  // or the last pixels of one row would run into the next.
  return IsUsableFormat(image->format) &&
         static_cast<int64_t>(image->pitch) >=
             static_cast<int64_t>(image->width) * image->format.bytesPerPixel;
}

// Top 8 bits of a channel placed at the top of a byte, without rescaling.
uint32_t ChannelToByteTop(uint32_t value, uint32_t mask, int shift, int width) {
  if (width == 0) return 0;
  uint32_t v = static_cast<uint32_t>((static_cast<uint64_t>(value) & mask) >> shift);
  // Narrow channels are shifted up and wide ones down: 5-bit 31 becomes 0xF8 rather than 0xFF, and
  // 10-bit 1023 becomes 0xFF.
  return width <= 8 ? (v << (8 - width)) & 0xFFu : (v >> (width - 8)) & 0xFFu;
}

}  // namespace

// The record is cleared before anything is checked, so every failure with a non-null image leaves
// it empty and fit for release. An image that still owns pixels must be released first, or its
// block is lost; format must not point into the same record, since it would be wiped before it is
// read.
extern "C" int CreateRasterImage(int width, int height, const ColorFormat* format, RasterImage* image) {
  if (!image) return -1;
  std::memset(image, 0, sizeof(*image));
  if (!format || width < 1 || height < 1) return -1;
  if (format->compression != 0 || !IsUsableFormat(*format)) return -1;
  // Rounds the row up to a multiple of 4 bytes: five 3-byte pixels take 15 bytes, and (15 + 3) &
  // ~3 is 16.
  int64_t pitch = (static_cast<int64_t>(width) * format->bytesPerPixel + 3) & ~int64_t{3};
  // The pitch is tested first, so the product is only formed from two values below 2^31 and fits
  // in 64 bits.
  if (pitch > 0x7FFFFFFF || pitch * height > 0x7FFFFFFF) return -1;
  int64_t bytes = pitch * height;
  void* pixels = AllocMemoryZeroed(static_cast<size_t>(bytes), "raster", __LINE__);
  if (!pixels) return -1;
  image->format = *format;
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  return 0;
}

extern "C" int CreateARGB8RasterImage(int width, int height, RasterImage* image) {
  ColorFormat format;
  CreateARGB8Format(&format);
  // A local format is enough, because the record keeps its own copy.
  return CreateRasterImage(width, height, &format, image);
}

extern "C" int CreateXRGB8RasterImage(int width, int height, RasterImage* image) {
  ColorFormat format;
  CreateXRGB8Format(&format);
  return CreateRasterImage(width, height, &format, image);
}

// Frees the pixels but not the record itself. Zeroing it makes a second release do nothing.
extern "C" void ReleaseRasterImage(RasterImage* image) {
  if (!image) return;
  if (image->pixels) FreeMemory(image->pixels);
  std::memset(image, 0, sizeof(*image));
}

// Returns 0 without an image or pixels, and 0xFFFFFFFF for a position outside or an image that
// cannot be read. An opaque white pixel can read as 0xFFFFFFFF too, so that value alone does not
// prove a failure.
extern "C" uint32_t ReadPixelAsARGB(RasterImage* image, int x, int y) {
  if (!image || !image->pixels) return 0;
  if (!Inside(*image, x, y) || !ReadyForPixels(image)) return 0xFFFFFFFFu;
  const ColorFormat& f = image->format;
  uint32_t value = LoadPixel(PixelAt(*image, x, y), f.bytesPerPixel);
  // The entry comes back whole, its fourth byte included, even if the format has no alpha channel.
  if (IsPaletteFormat(f)) return PaletteEntryValue(f.palette[value]);
  return ChannelToByteTop(value, f.alphaMask, f.alphaShift, f.alphaWidth) << 24 |
         ChannelToByteTop(value, f.redMask, f.redShift, f.redWidth) << 16 |
         ChannelToByteTop(value, f.greenMask, f.greenShift, f.greenWidth) << 8 |
         ChannelToByteTop(value, f.blueMask, f.blueShift, f.blueWidth);
}

extern "C" int SetRasterPixel(RasterImage* image, int x, int y, int red, int green, int blue, int alpha) {
  // The position is tested first, so a call outside the image does not decompress it.
  if (!image || !Inside(*image, x, y) || !ReadyForPixels(image)) return -1;
  StorePixel(PixelAt(*image, x, y), image->format.bytesPerPixel,
             PackPixel(&image->format, red, green, blue, alpha));
  return 0;
}

extern "C" int GetRasterPixel(RasterImage* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
  if (!image || !Inside(*image, x, y) || !ReadyForPixels(image)) return -1;
  const ColorFormat& f = image->format;
  uint32_t value = LoadPixel(PixelAt(*image, x, y), f.bytesPerPixel);
  // UnpackPixel works on colours, so an index is first replaced by its palette entry.
  if (IsPaletteFormat(f)) value = PaletteEntryValue(f.palette[value]);
  UnpackPixel(&f, value, red, green, blue, alpha);
  return 0;
}

// Unlike BlitRasterImage, this does not clip: a rectangle that is partly outside is refused and
// nothing is cleared.
extern "C" int ClearRasterRect(RasterImage* image, int x, int y, int w, int h) {
  if (!image || w < 0 || h < 0 || x < 0 || y < 0) return -1;
  if (static_cast<int64_t>(x) + w > image->width || static_cast<int64_t>(y) + h > image->height)
    return -1;
  // An empty rectangle within bounds succeeds before the pixels are looked at, so it works on a
  // record without any.
  if (w == 0 || h == 0) return 0;
  if (!ReadyForPixels(image)) return -1;
  size_t rowBytes = static_cast<size_t>(w) * image->format.bytesPerPixel;
  // Going row by row leaves the pixels beside the rectangle and the row padding alone.
  for (int row = 0; row < h; ++row) std::memset(PixelAt(*image, x, y + row), 0, rowBytes);
  return 0;
}

extern "C" int MirrorRasterImage(RasterImage* image) {
  if (!image || !ReadyForPixels(image)) return -1;
  int bytes = image->format.bytesPerPixel;
  for (int y = 0; y < image->height; ++y) {
    uint8_t* left = PixelAt(*image, 0, y);
    uint8_t* right = PixelAt(*image, image->width - 1, y);
    // The ends walk towards each other and stop when they meet, so the middle pixel of an odd
    // width stays put and a width of 1 does nothing.
    for (; left < right; left += bytes, right -= bytes) {
      // Byte i swaps with byte i, which keeps the byte order inside each pixel.
      for (int i = 0; i < bytes; ++i) std::swap(left[i], right[i]);
    }
  }
  return 0;
}
