// Little-endian fields in byte buffers: every file format the engine reads
// or writes stores its numbers lowest byte first, whatever the processor.
#pragma once

#include <cstdint>

namespace tesra::core {

inline uint16_t Read16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t Read32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t Read64Le(const uint8_t* p) {
  return Read32Le(p) | static_cast<uint64_t>(Read32Le(p + 4)) << 32;
}

inline void Write16Le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Write32Le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void Write64Le(uint8_t* p, uint64_t v) {
  Write32Le(p, static_cast<uint32_t>(v));
  Write32Le(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace tesra::core
