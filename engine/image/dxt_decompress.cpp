// Decoding of DXT1-DXT5 (S3 texture compression) blocks into A8R8G8B8 pixels.
// Colours are widened by bit replication and the interpolated palette entries
// use truncating integer division.
#include <cstring>

#include "engine/image/color_format.h"

using namespace tesra::image;

namespace {

// Turns a block-compressed image into 32-bit pixels in place. DecompressRasterImage walks the 4 by
// 4 blocks, DecodeBlock turns each into sixteen Rgba texels by combining a colour palette with an
// optional alpha block, and the texels are then copied out, cut at the right and bottom edges. The
// old pixel memory is replaced only once every block is decoded, so a failed call leaves the image
// as it was.
struct Rgba {
  uint8_t r, g, b, a;
};

uint32_t Read16(const uint8_t* at) { return static_cast<uint32_t>(at[0] | at[1] << 8); }
uint32_t Read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Repeating the top bits in the low ones makes full intensity reach 255; a shift alone would stop
// at 248 for 5 bits and 252 for 6.
Rgba Expand565(uint32_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return Rgba{static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
              static_cast<uint8_t>(b << 3 | b >> 2), 255};
}

// The weights must add up to divisor, which keeps the result within 0 to 255. For example, 255 and
// 0 weighted 2 to 1 give 510 / 3 = 170.
uint8_t Mix(int a, int b, int wa, int wb, int divisor) {
  return static_cast<uint8_t>((a * wa + b * wb) / divisor);
}

// The four colours of a colour block. With threeColour (DXT1 when the first
// endpoint is not above the second) entry 2 is the midpoint and entry 3
// transparent black.
void ColourPalette(const uint8_t* block, bool allowThreeColour, Rgba out[4]) {
  uint32_t c0 = Read16(block), c1 = Read16(block + 2);
  out[0] = Expand565(c0);
  out[1] = Expand565(c1);
  // The comparison uses the raw 16-bit endpoints, not the widened colours, and equal endpoints
  // take the three-colour branch.
  if (!allowThreeColour || c0 > c1) {
    out[2] = Rgba{Mix(out[0].r, out[1].r, 2, 1, 3), Mix(out[0].g, out[1].g, 2, 1, 3),
                  Mix(out[0].b, out[1].b, 2, 1, 3), 255};
    out[3] = Rgba{Mix(out[0].r, out[1].r, 1, 2, 3), Mix(out[0].g, out[1].g, 1, 2, 3),
                  Mix(out[0].b, out[1].b, 1, 2, 3), 255};
  } else {
    out[2] = Rgba{Mix(out[0].r, out[1].r, 1, 1, 2), Mix(out[0].g, out[1].g, 1, 1, 2),
                  Mix(out[0].b, out[1].b, 1, 1, 2), 255};
    out[3] = Rgba{0, 0, 0, 0};
  }
}

// Sixteen alpha values of an interpolated alpha block (DXT4 and DXT5).
void InterpolatedAlpha(const uint8_t* block, uint8_t alpha[16]) {
  int a0 = block[0], a1 = block[1];
  uint8_t table[8];
  table[0] = static_cast<uint8_t>(a0);
  table[1] = static_cast<uint8_t>(a1);
  if (a0 > a1) {
    // With endpoints 255 and 0, entry 2 is 255 * 6 / 7 = 218.
    for (int i = 1; i <= 6; ++i) table[i + 1] = Mix(a0, a1, 7 - i, i, 7);
  } else {
    for (int i = 1; i <= 4; ++i) table[i + 1] = Mix(a0, a1, 5 - i, i, 5);
    table[6] = 0;
    table[7] = 255;
  }
  // The sixteen 3-bit indices fill 48 bits and cross byte borders (pixel 2 uses bits 6 to 8), so
  // the six bytes are joined before any index is taken.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
}

// Sixteen alpha values of an explicit 4-bit alpha block (DXT2 and DXT3).
void ExplicitAlpha(const uint8_t* block, uint8_t alpha[16]) {
  for (int i = 0; i < 16; ++i) {
    // The even pixel of each pair sits in the low half of the byte.
    int nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
    alpha[i] = static_cast<uint8_t>(nibble * 17);
  }
}

// Colour stored multiplied by alpha, taken back to the straight value.
uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  // Colour 66 under alpha 136 gives 16830 / 136 = 123. A colour above its alpha would pass 255 and
  // wrap in the cast, hence the limit below.
  int v = colour * 255 / alpha;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

void DecodeBlock(int kind, const uint8_t* block, Rgba out[16]) {
  // Left unset for kind 1, which keeps the alpha of its palette entry; the loop below reads it for
  // the other kinds only.
  uint8_t alpha[16];
  const uint8_t* colourBlock = block;
  if (kind == 2 || kind == 3) {
    ExplicitAlpha(block, alpha);
    colourBlock = block + 8;
  } else if (kind == 4 || kind == 5) {
    InterpolatedAlpha(block, alpha);
    colourBlock = block + 8;
  }
  Rgba palette[4];
  ColourPalette(colourBlock, kind == 1, palette);
  uint32_t indices = Read32(colourBlock + 4);
  for (int i = 0; i < 16; ++i) {
    Rgba c = palette[(indices >> (2 * i)) & 3];
    // Must come before the division by alpha, which reads c.a.
    if (kind != 1) c.a = alpha[i];
    if (kind == 2 || kind == 4) {
      c.r = Unpremultiply(c.r, c.a);
      c.g = Unpremultiply(c.g, c.a);
      c.b = Unpremultiply(c.b, c.a);
    }
    out[i] = c;
  }
}

}  // namespace

extern "C" int DecompressRasterImage(RasterImage* image) {
  if (!image) return -1;
  int kind = static_cast<int>(image->format.compression);
  if (kind == 0) return 0;
  if (kind < 1 || kind > 5 || !image->pixels) return -1;
  int width = image->width, height = image->height;
  // Keeps width * 4 * height within an int. At height 32768 the widest image accepted is 16383.
  if (width < 1 || height < 1 || width > 0x7FFFFFFF / 4 / height) return -1;
  int pitch = width * 4;
  auto* out = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(pitch) * height, "dxt", __LINE__));
  if (!out) return -1;
  const auto* blocks = static_cast<const uint8_t*>(image->pixels);
  int blockBytes = kind == 1 ? 8 : 16;
  // Rounded up so partial blocks count: 5 by 3 pixels take 2 by 1 blocks.
  int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
  Rgba texels[16];
  for (int by = 0; by < blocksHigh; ++by) {
    for (int bx = 0; bx < blocksWide; ++bx) {
      DecodeBlock(kind, blocks + (static_cast<size_t>(by) * blocksWide + bx) * blockBytes, texels);
      for (int ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
        uint8_t* row = out + static_cast<size_t>(by * 4 + ty) * pitch;
        for (int tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
          const Rgba& c = texels[ty * 4 + tx];
          uint8_t* px = row + (bx * 4 + tx) * 4;
          // A8R8G8B8 is a little-endian 32-bit value, so blue comes first in memory.
          px[0] = c.b;
          px[1] = c.g;
          px[2] = c.r;
          px[3] = c.a;
        }
      }
    }
  }
  // Freed only now because blocks points into this memory.
  FreeMemory(image->pixels);
  image->pixels = out;
  image->pitch = pitch;
  image->mipmapCount = 0;
  CreateARGB8Format(&image->format);
  return 0;
}
