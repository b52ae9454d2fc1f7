// The picture file decoders behind DecodeImageStream, and the small stream
// and size helpers they share. Each decoder reads from position 0 of a
// stream through a StreamReader and fills a zeroed RasterImage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tesra.h"

namespace tesra::image {

// Every decoder: 0 when it recognised the data and decoded it into image,
// -1 when the data is not its format or is damaged, or memory ran out. On -1
// nothing it allocated is left behind and image keeps no pixels.
int DecodeBmp(const StreamReader* reader, void* stream, RasterImage* image);
int DecodeJpeg(const StreamReader* reader, void* stream, RasterImage* image);
int DecodePng(const StreamReader* reader, void* stream, RasterImage* image);
int DecodeRawBgra(const StreamReader* reader, void* stream, RasterImage* image);
int DecodeTga(const StreamReader* reader, void* stream, RasterImage* image);
int DecodeDds(const StreamReader* reader, void* stream, RasterImage* image);

// Limits on what any decoder produces, whatever the file claims: each side
// 1 to kMaxDecodedSide pixels, at most the pixel budget (SetImagePixelBudget)
// in all, and at most MaxDecodedBytes of pixel memory. Outside data may claim
// any size; these keep one picture from taking the whole machine and keep
// every size computation far from overflow.
constexpr int kMaxDecodedSide = 32768;
constexpr uint64_t kMaxDecodedBytes = uint64_t{256} << 20;

// True when a width x height picture is within the pixel budget; otherwise
// logs the size and the budget. Every decoder asks this as soon as it knows
// the size, before it takes any pixel memory.
bool WithinPixelBudget(int64_t width, int64_t height);
// The most pixel memory one picture may take: kMaxDecodedBytes, or more when
// the pixel budget was raised.
uint64_t MaxDecodedBytes();

// True when a picture of this size, with bytes of pixel memory, is allowed.
inline bool DecodedSizeAllowed(int64_t width, int64_t height, uint64_t bytes) {
  return width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
         bytes <= MaxDecodedBytes();
}

// Reads exactly count bytes; false when the stream has fewer.
inline bool ReadExact(const StreamReader* reader, void* stream, void* buffer, size_t count) {
  if (count == 0) return true;
  return reader->Read(buffer, 1, count, stream) == count;
}

// Bytes from the current position to the end of the stream; the position is
// kept. 0 when the stream cannot tell.
int64_t RemainingBytes(const StreamReader* reader, void* stream);

// Little-endian fields of headers read into byte arrays.
inline uint16_t LoadU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t LoadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
inline int32_t LoadI32(const uint8_t* at) { return static_cast<int32_t>(LoadU32(at)); }

// Pixel memory for a decoder: AllocMemory of a size already checked with
// DecodedSizeAllowed (never 0 bytes), tagged with the decoder's name.
void* AllocPixels(uint64_t bytes, const char* tag, int line);

}  // namespace tesra::image
