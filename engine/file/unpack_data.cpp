// The engine's LZ-style packed data: a 9-byte header (unpacked size, packed
// size, escape byte) and tokens. Every read and write is checked against the
// ranges the caller gives, so damaged data fails instead of running off.
#include <cstdint>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/file/archive_format.h"
#include "engine/tesra.h"

using tesra::core::Read32Le;
namespace packed_header = tesra::file::packed_header;

// Returns the unpacked size, or -1 for bad data. With a null output only the header is read and
// the size returned. Bytes written before an error stay in the output.
extern "C" int UnpackData(const void* packed, size_t packedBytes, void* output, size_t outputBytes) {
  if (!packed || packedBytes < packed_header::kSize) return -1;
  const auto* in = static_cast<const uint8_t*>(packed);
  uint32_t unpackedSize = Read32Le(in + packed_header::kUnpackedSize);
  uint32_t packedSize = Read32Le(in + packed_header::kPackedSize);
  // The size is returned as an int, with -1 kept for failure.
  if (unpackedSize > INT32_MAX) return -1;
  if (!output) return static_cast<int>(unpackedSize);
  if (packedSize < packed_header::kSize || packedSize > packedBytes || unpackedSize > outputBytes)
    return -1;

  const uint8_t escape = in[packed_header::kEscape];
  const uint8_t* p = in + packed_header::kSize;
  const uint8_t* end = in + packedSize;
  auto* out = static_cast<uint8_t*>(output);
  size_t done = 0;
  uint32_t lastDistanceField = 0;
  bool haveMatch = false;
  while (p < end) {
    uint8_t c = *p++;
    if (c != escape) {
      if (done >= unpackedSize) return -1;
      out[done++] = c;
      continue;
    }
    if (p >= end) return -1;
    c = *p++;
    if (c == escape) {
      if (done >= unpackedSize) return -1;
      out[done++] = c;
      continue;
    }
    // Escape twice means a literal, so values from the escape byte up are stored one higher: with
    // escape 0xF0, byte 0xF1 gives v = 0xF0.
    uint32_t v = c > escape ? c - 1u : c;
    uint32_t length = (v >> 3) + 4;
    if (v & 4) {
      if (p >= end) return -1;
      // The extra byte supplies the bits above the low five: 4 in v and an extra byte of 1 give 4
      // + 32 + 4 = 40.
      length = ((v >> 3) | (static_cast<uint32_t>(*p++) << 5)) + 4;
    }
    uint32_t field;
    switch (v & 3) {
      case 0:
        if (end - p < 1) return -1;
        field = p[0];
        p += 1;
        break;
      case 1:
        if (end - p < 2) return -1;
        field = p[0] | static_cast<uint32_t>(p[1]) << 8;
        p += 2;
        break;
      case 2:
        if (end - p < 3) return -1;
        field = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        p += 3;
        break;
      default:
        // a repeated distance needs a match before it
        if (!haveMatch) return -1;
        field = lastDistanceField;
        break;
    }
    lastDistanceField = field;
    haveMatch = true;
    size_t distance = static_cast<size_t>(field) + 1;
    // done never exceeds unpackedSize, so the subtraction cannot wrap.
    if (distance > done || length > unpackedSize - done) return -1;
    uint8_t* to = out + done;
    const uint8_t* from = to - distance;
    if (distance >= length) {
      memcpy(to, from, length);
    } else {
      // Source and target overlap, which memcpy forbids. Copying forward rereads bytes just
      // written: after "xy", distance 2 and length 4 give "xyxyxy".
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
    done += length;
  }
  // Tokens that end early are an error too.
  if (done != unpackedSize) return -1;
  return static_cast<int>(unpackedSize);
}
