// Internal helpers around ColorFormat records shared by the raster image
// operations, the converter and the DXT decoder. The calls on formats
// themselves are declared in engine/tesra.h.
#pragma once

#include <cstdint>

#include "engine/tesra.h"

namespace tesra::image {

// A record the pixel loops can trust: a known pixel size, bit count to match,
// and every channel (shift plus width) inside the pixel. Compressed records
// are usable only where the caller decompresses first.
bool IsUsableFormat(const ColorFormat& format);

// A 1-byte format whose masks reach above its 8 bits: the pixel is an index
// and the masks describe the 32-bit palette entries. A 1-byte format whose
// masks stay inside the byte (R3G3B2, a single 8-bit channel) holds its
// channels directly.
inline bool IsPaletteFormat(const ColorFormat& format) {
  return format.bytesPerPixel == 1 &&
         ((format.redMask | format.greenMask | format.blueMask | format.alphaMask) & ~0xFFu) != 0;
}

// Both records describe the same pixel bits (bit count and the four masks).
bool SameLayout(const ColorFormat& a, const ColorFormat& b);

// A palette entry as the little-endian 32-bit value the 1-byte masks read.
inline uint32_t PaletteEntryValue(const PaletteEntry& entry) {
  return static_cast<uint32_t>(entry.blue) | static_cast<uint32_t>(entry.green) << 8 |
         static_cast<uint32_t>(entry.red) << 16 | static_cast<uint32_t>(entry.alpha) << 24;
}

// Raw little-endian pixel access of 1 to 4 bytes.
inline uint32_t LoadPixel(const uint8_t* at, int bytes) {
  switch (bytes) {
    case 1: return at[0];
    case 2: return static_cast<uint32_t>(at[0] | at[1] << 8);
    case 3: return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16);
    default:
      return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
             static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  }
}
inline void StorePixel(uint8_t* at, int bytes, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  if (bytes > 1) at[1] = static_cast<uint8_t>(value >> 8);
  if (bytes > 2) at[2] = static_cast<uint8_t>(value >> 16);
  if (bytes > 3) at[3] = static_cast<uint8_t>(value >> 24);
}

// Byte count of the DXT blocks of a compressed top level, or 0 for a plain
// format or a size below 1.
uint64_t CompressedTopLevelBytes(const ColorFormat& format, int width, int height);

}  // namespace tesra::image
