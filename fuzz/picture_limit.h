// The picture size a fuzz input may declare. The decoders accept pictures up
// to 32768 pixels a side and 256 MiB, which is right for a game but makes
// one fuzz input take seconds and hundreds of megabytes (a 200-byte JPEG can
// declare 9216 x 9216). The harnesses skip inputs whose header declares more
// than kFuzzPixelLimit pixels, read the way each decoder reads its header, so
// that every input stays fast; small declared sizes reach the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

constexpr uint64_t kFuzzPixelLimit = 512 * 512;

inline uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

inline bool Over(int64_t width, int64_t height) {
  if (width < 0) width = -width;
  if (height < 0) height = -height;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kFuzzPixelLimit;
}

// True when the bytes, read as the picture format their first bytes name,
// or as TGA, declare more than kFuzzPixelLimit pixels.
inline bool DeclaresTooManyPixels(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The TGA decoder takes whatever the others refused, but only with zero
  // colour-map origin fields (bytes 8 to 11).
  if (size >= 16 && Le32(data + 8) == 0 && Over(Le16(data + 12), Le16(data + 14))) return true;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (size < 26) return false;
    if (Le32(data + 14) == 12) return Over(Le16(data + 18), Le16(data + 20));  // OS/2 header
    return Over(static_cast<int32_t>(Le32(data + 18)), static_cast<int32_t>(Le32(data + 22)));
  }
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    // Any frame header anywhere counts: cheaper than walking the segments
    // and never lets a large one through.
    for (size_t i = 2; i + 9 <= size; ++i) {
      if (data[i] != 0xFF) continue;
      uint8_t m = data[i + 1];
      bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (frame && Over(Be16(data + i + 7), Be16(data + i + 5))) return true;
    }
    return false;
  }
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    // Every IHDR counts, wherever a damaged file puts it.
    for (size_t i = 8; i + 12 <= size; ++i) {
      if (std::memcmp(data + i, "IHDR", 4) == 0 && Over(Be32(data + i + 4), Be32(data + i + 8)))
        return true;
    }
    return false;
  }
  if (size >= 4 && std::memcmp(data, "BGRA", 4) == 0) {
    return size >= 16 &&
           Over(static_cast<int32_t>(Le32(data + 8)), static_cast<int32_t>(Le32(data + 12)));
  }
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) {
    return size >= 20 &&
           Over(static_cast<int32_t>(Le32(data + 16)), static_cast<int32_t>(Le32(data + 12)));
  }
  return false;
}

}  // namespace fuzz
