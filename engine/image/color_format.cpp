// ColorFormat records: the standard formats, construction from channel masks,
// and packing and unpacking single pixels.
#include "engine/image/color_format.h"

#include <bit>
#include <cstring>

namespace tesra::image {

namespace {

// Mask of the bits a pixel of this many bits holds.
uint32_t PixelBitsMask(int colorBits) {
  // Shifting a 32-bit 1 by 32 is undefined, so the full width is answered on its own; 16 bits give
  // 0xFFFF.
  return colorBits >= 32 ? 0xFFFFFFFFu : ((1u << colorBits) - 1u);
}

// Shift and width of one channel: trailing zero bits, then the run of ones.
void ChannelFromMask(uint32_t mask, uint8_t& width, uint8_t& shift) {
  // An absent channel gets width and shift 0. Without this exit countr_zero would return 32 and
  // the shift of the mask below would be undefined.
  if (mask == 0) {
    width = shift = 0;
    return;
  }
  shift = static_cast<uint8_t>(std::countr_zero(mask));
  // The run ends at the first zero bit, so a mask with a hole counts only its lowest run: 0x0F0F
  // gives width 4.
  width = static_cast<uint8_t>(std::countr_one(mask >> shift));
}

// The width is a count of bits, not the length of one run: 0x8410 gives shift 4 and width 3.
void SetSpareBits(ColorFormat& format, uint32_t spare) {
  format.SpareBitsMask = spare;
  format.spareShift = spare ? static_cast<uint8_t>(std::countr_zero(spare)) : 0;
  format.spareWidth = static_cast<uint8_t>(std::popcount(spare));
}

uint32_t UnusedBits(const ColorFormat& format) {
  // A palette format counts its spare bits in the 32-bit entry.
  return PixelBitsMask(IsPaletteFormat(format) ? 32 : format.colorBits) &
         ~(format.redMask | format.greenMask | format.blueMask | format.alphaMask);
}

// A channel value 0-255 moved to its width: high bits kept, or moved up when
// the channel is wider than a byte.
uint32_t ByteToWidth(int value, int width) {
  uint32_t v = static_cast<uint32_t>(value) & 0xFFu;
  // For 255, width 5 gives 31 and width 10 gives 1020, not 1023, because the new low bits stay
  // zero. Width 0 shifts the whole byte out and gives 0.
  return width <= 8 ? v >> (8 - width) : v << (width - 8);
}

// Scales a channel to 0-255 as value * 255 / largest value, rounded down: in 5 bits, 31 gives 255
// and 3 gives 24.
int WidthToByte(uint32_t value, uint32_t mask, int shift, int width) {
  if (width == 0) return 0;
  // Held in 64 bits because a 32-bit channel times 255 would overflow.
  uint64_t v = (value & mask) >> shift;
  if (width == 8) return static_cast<int>(v);
  uint64_t top = (width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1));
  v &= top;  // masks with holes must not spill over 255
  return static_cast<int>(v * 255 / top);
}

// With 8 bits these masks reach beyond the byte, which is what makes IsPaletteFormat treat the
// record as a palette.
void FillByteFormat(ColorFormat* format, int bits, uint32_t alphaMask) {
  CreateColorFormat(format, bits, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, alphaMask);
}

}  // namespace

bool IsUsableFormat(const ColorFormat& format) {
  if (format.bytesPerPixel < 1 || format.bytesPerPixel > 4) return false;
  if (format.colorBits == 0 || format.colorBits > 32) return false;
  const uint8_t widths[4] = {format.redWidth, format.greenWidth, format.blueWidth, format.alphaWidth};
  const uint8_t shifts[4] = {format.redShift, format.greenShift, format.blueShift, format.alphaShift};
  for (int c = 0; c < 4; ++c) {
    // The shift has to stay below 32 even for an absent colour channel, since PackPixel shifts by
    // it without looking at the width.
    if (widths[c] > 32 || shifts[c] >= 32 || shifts[c] + widths[c] > 32) return false;
  }
  // A palette format's masks describe 32-bit entries; otherwise every channel
  // has to fit in the stored bytes.
  if (!IsPaletteFormat(format)) {
    for (int c = 0; c < 4; ++c) {
      if (widths[c] && shifts[c] + widths[c] > format.bytesPerPixel * 8) return false;
    }
  }
  return true;
}

// Palettes are not compared, so two palette formats with different colours still match;
// ConvertPixels compares the entries itself.
bool SameLayout(const ColorFormat& a, const ColorFormat& b) {
  return a.colorBits == b.colorBits && a.bytesPerPixel == b.bytesPerPixel && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

uint64_t CompressedTopLevelBytes(const ColorFormat& format, int width, int height) {
  if (format.compression < 1 || format.compression > 5 || width < 1 || height < 1) return 0;
  // Blocks cover 4x4 pixels and a partial block counts as a whole one: 5x5 with compression 1
  // takes 2 * 2 blocks of 8 bytes, 32 in total.
  uint64_t blockBytes = format.compression == 1 ? 8 : 16;
  return blockBytes * ((static_cast<uint64_t>(width) + 3) / 4) * ((static_cast<uint64_t>(height) + 3) / 4);
}

}  // namespace tesra::image

using namespace tesra::image;

extern "C" int CreateColorFormat(ColorFormat* format, int bits, uint32_t redMask,
                                 uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask) {
  if (!format) return -1;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  // Masks beyond an 8-bit pixel make a palette format, whose masks describe
  // 32-bit entries; other pixels hold their channels.
  if (bits != 8) {
    uint32_t outside = ~PixelBitsMask(bits);
    if ((redMask | greenMask | blueMask | alphaMask) & outside) return -1;
  }
  // This also clears the palette and the compression field, so nothing of an earlier record
  // survives. It has to come before the fields are set.
  std::memset(format, 0, sizeof(*format));
  format->colorBits = static_cast<uint16_t>(bits);
  format->bytesPerPixel = static_cast<uint16_t>(bits / 8);
  format->redMask = redMask;
  format->greenMask = greenMask;
  format->blueMask = blueMask;
  format->alphaMask = alphaMask;
  ChannelFromMask(redMask, format->redWidth, format->redShift);
  ChannelFromMask(greenMask, format->greenWidth, format->greenShift);
  ChannelFromMask(blueMask, format->blueWidth, format->blueShift);
  ChannelFromMask(alphaMask, format->alphaWidth, format->alphaShift);
  // Comes last because UnusedBits reads the bit count, the pixel size and the masks.
  SetSpareBits(*format, UnusedBits(*format));
  return 0;
}

extern "C" void RecomputeSpareBitsMask(ColorFormat* format) {
  if (!format) return;
  int widths = format->redWidth + format->greenWidth + format->blueWidth + format->alphaWidth;
  // Widths that add up to the bit count leave nothing spare. With 5 + 5 + 5 in 16 bits they fall
  // short, and the masks decide: 0x8000.
  SetSpareBits(*format, widths == format->colorBits ? 0 : UnusedBits(*format));
}

extern "C" void CreatePaletteFormat(ColorFormat* format) {
  if (!format) return;
  // The palette is left all zero for the caller to fill.
  FillByteFormat(format, 8, 0);
}

extern "C" void CreateGrayFormat(ColorFormat* format) {
  if (!format) return;
  FillByteFormat(format, 8, 0);
  for (int i = 0; i < 256; ++i) {
    uint8_t level = static_cast<uint8_t>(i);
    format->palette[i] = PaletteEntry{level, level, level, 0};
  }
}

extern "C" void CreateFullColorFormat(ColorFormat* format) {
  if (!format) return;
  FillByteFormat(format, 24, 0);
}

extern "C" void CreateXRGB8Format(ColorFormat* format) {
  if (!format) return;
  FillByteFormat(format, 32, 0);
}

extern "C" void CreateARGB8Format(ColorFormat* format) {
  if (!format) return;
  FillByteFormat(format, 32, 0xFF000000u);
}

extern "C" uint32_t PackPixel(const ColorFormat* format, int red, int green, int blue, int alpha) {
  // The 0 for a refused format is also a valid pixel value, so a caller can't tell the two apart.
  if (!format || !IsUsableFormat(*format)) return 0;
  if (IsPaletteFormat(*format)) {
    int r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
    uint32_t best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is accepted first.
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = format->palette[i];
      int dr = e.red - r, dg = e.green - g, db = e.blue - b;
      int distance = dr * dr + dg * dg + db * db;
      // Strictly less, so the lowest index wins among equally near entries. Alpha plays no part in
      // the distance.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<uint32_t>(i);
      }
    }
    return best;
  }
  uint32_t value = ByteToWidth(red, format->redWidth) << format->redShift |
                   ByteToWidth(green, format->greenWidth) << format->greenShift |
                   ByteToWidth(blue, format->blueWidth) << format->blueShift;
  if (format->alphaWidth) value |= ByteToWidth(alpha, format->alphaWidth) << format->alphaShift;
  // Spare bits are set, not cleared: black in X1R5G5B5 packs to 0x8000.
  return value | format->SpareBitsMask;
}

extern "C" void UnpackPixel(const ColorFormat* format, uint32_t value, int* red, int* green,
                            int* blue, int* alpha) {
  if (!format || !IsUsableFormat(*format)) return;
  // For a palette format the value has to be the 32-bit entry, not the index, because the masks
  // describe entries. A channel of width 0 reads as 0.
  if (red) *red = WidthToByte(value, format->redMask, format->redShift, format->redWidth);
  if (green) *green = WidthToByte(value, format->greenMask, format->greenShift, format->greenWidth);
  if (blue) *blue = WidthToByte(value, format->blueMask, format->blueShift, format->blueWidth);
  if (alpha) *alpha = WidthToByte(value, format->alphaMask, format->alphaShift, format->alphaWidth);
}
