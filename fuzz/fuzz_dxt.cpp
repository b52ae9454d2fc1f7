// libFuzzer target: DXT1-DXT5 block data of any content and image sizes
// decoded by DecompressRasterImage, then converted on to 16 bits.
//
// Input: byte 0 picks the kind (1-5), bytes 1-2 the width and 3-4 the height
// (little-endian; both kept to 1-67), the rest is block data, repeated to
// fill the blocks the size needs (zeros when there is none).
//
// Sides up to 67 give every remainder of a 4-pixel block, several block rows
// and columns and every path of the decoder. Sides up to 300, as this target
// once had, took 2.4 ms an input: the work grows with the area (three passes
// over up to 90,000 pixels under ASan's checks), and every block over
// 128 KiB came from fresh pages of ASan's large allocator, so a fifth of the
// time went to page faults.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t liveBefore = tesra::core::LiveBlockCount();
  RasterImage image{};
  image.format.compression = 1 + data[0] % 5;
  image.format.colorBits = image.format.compression == 1 ? 4 : 8;
  // Sizes of 0 and negative ones must be refused, so let a few through.
  int width = (data[1] | data[2] << 8) % 68, height = (data[3] | data[4] << 8) % 68;
  if (data[0] & 0x80) width = -width;
  image.width = width;
  image.height = height;
  const uint8_t* blocks = data + 5;
  size_t blockBytes = size - 5;
  size_t need = (image.format.compression == 1 ? 8u : 16u) *
                ((static_cast<size_t>(width < 1 ? 1 : width) + 3) / 4) *
                ((static_cast<size_t>(height < 1 ? 1 : height) + 3) / 4);
  auto* memory = static_cast<uint8_t*>(AllocMemory(need, "fuzz", __LINE__));
  if (!memory) return 0;
  if (blockBytes == 0) {
    memset(memory, 0, need);
  } else {
    for (size_t at = 0; at < need; at += blockBytes) {
      memcpy(memory + at, blocks, need - at < blockBytes ? need - at : blockBytes);
    }
  }
  image.pixels = memory;

  if (DecompressRasterImage(&image) == 0) {
    if (image.format.compression != 0 || image.pitch != image.width * 4) abort();
    // The decoded pixels feed the converter as any picture would.
    RasterImage small{};
    ColorFormat f565;
    CreateColorFormat(&f565, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (CreateRasterImage(image.width, image.height, &f565, &small) == 0) {
      if (BlitRasterImage(0, 0, image.width, image.height, 0, 0, &image, &small) != 0) abort();
      ReleaseRasterImage(&small);
    }
  } else if (width >= 1 && height >= 1 && image.format.compression == 0) {
    abort();  // a refusal must leave the image as it was
  }
  ReleaseRasterImage(&image);
  if (tesra::core::LiveBlockCount() != liveBefore) abort();
  return 0;
}
