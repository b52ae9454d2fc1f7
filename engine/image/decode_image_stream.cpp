// The decoder chain: every decoder gets the same stream from its start, in a
// fixed order, until one accepts the data. Also the stream helpers the
// decoders share.
#include <cstring>

#include "engine/image/image_decoders.h"

namespace tesra::image {

int64_t RemainingBytes(const StreamReader* reader, void* stream) {
  int position = reader->Tell(stream);
  if (position < 0 || reader->Seek(stream, 0, 2) != 0) return 0;
  int end = reader->Tell(stream);
  reader->Seek(stream, position, 0);
  return end > position ? static_cast<int64_t>(end) - position : 0;
}

void* AllocPixels(uint64_t bytes, const char* tag, int line) {
  if (bytes == 0 || bytes > MaxDecodedBytes()) return nullptr;
  return AllocMemory(static_cast<size_t>(bytes), tag, line);
}

}  // namespace tesra::image

using namespace tesra::image;

extern "C" int DecodeImageStream(const StreamReader* reader, void* stream, RasterImage* image) {
  if (!image) return -1;
  std::memset(image, 0, sizeof *image);
  if (!reader) return -1;
  // The first decoder that takes the stream wins, so the order decides.
  // BMP and JPEG first: their signatures are cheap to refuse. TGA has no
  // signature at all and is tried before DDS, so a stream both would take
  // is read as TGA.
  using Decoder = int (*)(const StreamReader*, void*, RasterImage*);
  static constexpr Decoder kDecoders[] = {DecodeBmp,     DecodeJpeg, DecodePng,
                                          DecodeRawBgra, DecodeTga,  DecodeDds};
  for (Decoder decode : kDecoders) {
    reader->Seek(stream, 0, 0);
    std::memset(image, 0, sizeof *image);
    if (decode(reader, stream, image) == 0) return 0;
  }
  std::memset(image, 0, sizeof *image);
  return -1;
}
