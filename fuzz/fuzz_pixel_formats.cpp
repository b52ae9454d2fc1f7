// libFuzzer target: pixel formats described by outside data (the channel
// masks and bit count of a picture file's header, or a whole ColorFormat
// record) driving the converter both ways with any flags.
//
// Input: byte 0 bit count selector, bytes 1-16 four little-endian masks,
// byte 17 flags, byte 18 dither mode, bytes 19-20 width and height (1-16),
// then pixel bytes (repeated to fill the picture).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 21) return 0;
  const uint32_t liveBefore = tesra::core::LiveBlockCount();
  static const int kBits[] = {8, 16, 24, 32, 12, 0, 31, 64};
  ColorFormat outside;
  std::memset(&outside, 0, sizeof(outside));
  if (CreateColorFormat(&outside, kBits[data[0] % 8], Le32(data + 1), Le32(data + 5),
                        Le32(data + 9), Le32(data + 13)) != 0) {
    // A refused header; a raw record made of the same bytes must be refused
    // or handled just as safely.
    std::memcpy(&outside, data, size < sizeof(outside) ? size : sizeof(outside));
    outside.compression = 0;
  }
  for (int i = 0; i < 256; ++i)
    outside.palette[i] = PaletteEntry{data[(i * 4) % size], data[(i * 4 + 1) % size],
                                      data[(i * 4 + 2) % size], data[(i * 4 + 3) % size]};
  ConvertPixelsFlags flags{};
  flags.mirror = data[17] & 1;
  flags.keyToAlpha = data[17] >> 1 & 1;
  flags.blackColor = data[17] >> 2 & 1;
  flags.redAsAlpha = data[17] >> 3 & 1;
  flags.skipKey = data[17] >> 4 & 1;
  flags.paletteRemap = data[17] >> 5 & 1;
  flags.ditherMode = data[18] % 3;
  flags.keyColor = Le32(data + 14) & 0xFFFFFF;
  const int width = 1 + data[19] % 16, height = 1 + data[20] % 16;

  // Buffers sized for the widest pixel, so that any record the converter
  // accepts stays inside them.
  const int pitch = width * 4;
  auto* picture = static_cast<uint8_t*>(AllocMemory(pitch * height, "fuzz", __LINE__));
  auto* other = static_cast<uint8_t*>(AllocMemory(pitch * height, "fuzz", __LINE__));
  if (!picture || !other) abort();
  const uint8_t* pixels = data + 21;
  size_t pixelBytes = size - 21;
  for (int i = 0; i < pitch * height; ++i) {
    picture[i] = pixelBytes ? pixels[i % pixelBytes] : 0;
    other[i] = static_cast<uint8_t>(i);
  }
  ScreenRect rect{0, 0, width, height};
  ColorFormat standard[4];
  CreateColorFormat(&standard[0], 16, 0xF800, 0x07E0, 0x001F, 0);
  CreateARGB8Format(&standard[1]);
  CreateFullColorFormat(&standard[2]);
  CreateGrayFormat(&standard[3]);
  for (const ColorFormat& s : standard) {
    ConvertPixels(other, pitch, &s, picture, pitch, &outside, picture, pitch, &outside, 0, 0, &rect, &flags);
    ConvertPixels(picture, pitch, &outside, other, pitch, &s, other, pitch, &s, 0, 0, &rect, &flags);
  }
  if ((outside.bytesPerPixel == 2 || outside.bytesPerPixel == 4) && width % 2 == 0 && height % 2 == 0)
    HalfScaleBlit(picture, pitch, width, height, other, pitch, &outside);
  int r, g, b, a;
  UnpackPixel(&outside, Le32(data + 1), &r, &g, &b, &a);
  PackPixel(&outside, r, g, b, a);
  FreeMemory(picture);
  FreeMemory(other);
  if (tesra::core::LiveBlockCount() != liveBefore) abort();
  return 0;
}
