// The engine's raw "BGRA" pictures: a 16-byte header and unpadded rows of
// blue, green, red and alpha channels of 8 or 16 bits each.
#include <cstring>

#include "engine/image/image_decoders.h"

namespace tesra::image {
namespace {

constexpr uint32_t kEightBitChannels = 0x08080808;
constexpr uint32_t kSixteenBitChannels = 0x10101010;

}  // namespace

int DecodeRawBgra(const StreamReader* reader, void* stream, RasterImage* image) {
  uint8_t header[16];
  if (!ReadExact(reader, stream, header, sizeof header)) return -1;
  if (std::memcmp(header, "BGRA", 4) != 0) return -1;
  uint32_t depth = LoadU32(header + 4);
  int32_t width = LoadI32(header + 8);
  int32_t height = LoadI32(header + 12);
  if (depth != kEightBitChannels && depth != kSixteenBitChannels) return -1;
  uint64_t pitch = static_cast<uint64_t>(width > 0 ? width : 0) * 4;
  uint64_t bytes = pitch * static_cast<uint64_t>(height > 0 ? height : 0);
  if (width < 1 || height < 1 || !WithinPixelBudget(width, height)) return -1;
  if (!DecodedSizeAllowed(width, height, bytes)) return -1;
  // The pixels have to be there before memory is taken for them.
  uint64_t stored = depth == kEightBitChannels ? bytes : bytes * 2;
  if (static_cast<uint64_t>(RemainingBytes(reader, stream)) < stored) return -1;

  auto* pixels = static_cast<uint8_t*>(AllocPixels(bytes, "decode_raw_bgra", __LINE__));
  if (!pixels) return -1;
  if (depth == kEightBitChannels) {
    if (!ReadExact(reader, stream, pixels, bytes)) {
      FreeMemory(pixels);
      return -1;
    }
  } else {
    auto* row = static_cast<uint8_t*>(AllocPixels(pitch * 2, "decode_raw_bgra", __LINE__));
    if (!row) {
      FreeMemory(pixels);
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      if (!ReadExact(reader, stream, row, pitch * 2)) {
        FreeMemory(row);
        FreeMemory(pixels);
        return -1;
      }
      uint8_t* out = pixels + pitch * static_cast<uint64_t>(y);
      for (uint64_t i = 0; i < pitch; ++i) out[i] = row[i * 2 + 1];  // high byte of each channel
    }
    FreeMemory(row);
  }
  CreateARGB8Format(&image->format);
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  return 0;
}

}  // namespace tesra::image
