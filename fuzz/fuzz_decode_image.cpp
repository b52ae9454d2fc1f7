// Picture files come from outside: every decoder of the chain, fed any bytes
// through a memory stream, must refuse or decode without reading or writing
// out of bounds, and leave no tracked block behind. Inputs that declare a
// picture over the harness's pixel limit are skipped (fuzz/picture_limit.h).
#include <cstdint>
#include <cstdlib>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "fuzz/picture_limit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || fuzz::DeclaresTooManyPixels(data, size)) return 0;
  uint32_t before = tesra::core::LiveBlockCount();
  MemoryStream* stream = CreateMemoryStream(data, static_cast<int>(size));
  if (!stream) return 0;
  RasterImage image;
  if (DecodeImageStream(&MemoryStreamReader, stream, &image) == 0) {
    if (image.width < 1 || image.height < 1 || !image.pixels) abort();
    // Touch the whole result, as the image handles will when they convert it.
    if (image.format.compression == 0) {
      const auto* bytes = static_cast<const volatile uint8_t*>(image.pixels);
      size_t last = static_cast<size_t>(image.pitch) * (image.height - 1) +
                    static_cast<size_t>(image.width) * image.format.bytesPerPixel - 1;
      (void)bytes[0];
      (void)bytes[last];
    } else if (DecompressRasterImage(&image) != 0) {
      abort();
    }
    ReleaseRasterImage(&image);
  }
  MemoryStreamReader.Close(stream);
  if (tesra::core::LiveBlockCount() != before) abort();
  return 0;
}
