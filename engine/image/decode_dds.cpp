// DirectDraw surface files: DXT1-DXT5 blocks are kept compressed (the image
// says which in its format's compression), plain pixels keep the layout the
// header gives; stored mip-map levels follow the top level.
#include <cstring>

#include "engine/image/color_format.h"
#include "engine/image/image_decoders.h"

namespace tesra::image {
namespace {

// The decoder reads a fixed header, settles the pixel format first, then derives from it how many
// bytes the kept levels take, and only after that allocates one block and fills it with a single
// read. No pixel is converted, so the stored bytes reach the caller unchanged. Compression drives
// the later steps: zero means rows with a pitch, anything else means blocks and a pitch of 0. The
// size checks must stay ahead of the allocation, because width, height, pitch and level count all
// come straight from the file.
constexpr uint32_t kHeaderPitch = 0x8;
constexpr uint32_t kHeaderMipMapCount = 0x20000;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsMipMap = 0x400000;

struct DdsFormatCode {
  uint32_t code;
  int bits;
  uint32_t red, green, blue, alpha;
};

// Direct3D format codes a FourCC field may hold instead of letters.
constexpr DdsFormatCode kDdsFormatCodeTable[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x03, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
};

}  // namespace

int DecodeDds(const StreamReader* reader, void* stream, RasterImage* image) {
  uint8_t magic[4];
  if (!ReadExact(reader, stream, magic, sizeof magic) || std::memcmp(magic, "DDS", 3) != 0) {
    return -1;
  }
  uint8_t header[124];
  if (!ReadExact(reader, stream, header, sizeof header)) return -1;
  // Offsets count from the end of the four magic bytes, so height at header + 8 is byte 12 of the
  // file.
  uint32_t flags = LoadU32(header + 4);
  int32_t height = LoadI32(header + 8);
  int32_t width = LoadI32(header + 12);
  uint32_t headerPitch = LoadU32(header + 16);
  uint32_t headerMipMaps = LoadU32(header + 24);
  uint32_t pixelFlags = LoadU32(header + 76);
  uint32_t fourCC = LoadU32(header + 80);
  uint32_t rgbBits = LoadU32(header + 84);
  uint32_t masks[4] = {LoadU32(header + 88), LoadU32(header + 92), LoadU32(header + 96),
                       LoadU32(header + 100)};
  uint32_t caps = LoadU32(header + 104);
  // The byte count is not known yet, so 0 is passed here; the real total is held against
  // MaxDecodedBytes() further down.
  if (!DecodedSizeAllowed(width, height, 0) || !WithinPixelBudget(width, height)) return -1;

  ColorFormat* format = &image->format;
  uint32_t compression = 0;
  if (pixelFlags & kPixelFourCC) {
    // The digit becomes the compression number, so "DXT5" gives 5. "DXT6" fails the range test and
    // goes on to the code lookup, which refuses it.
    if (std::memcmp(header + 80, "DXT", 3) == 0 && header[83] >= '1' && header[83] <= '5') {
      compression = header[83] - '0';
      CreateARGB8Format(format);
      format->compression = compression;
      // A DXT1 block packs 16 pixels into 8 bytes, 4 bits a pixel; the other kinds use 16 bytes, 8
      // bits a pixel.
      format->colorBits = compression == 1 ? 4 : 8;
    } else {
      const DdsFormatCode* found = nullptr;
      // The match is exact, not a bit test: pixel flags of 0x5 leave found null and the file is
      // refused.
      if (pixelFlags == kPixelFourCC) {
        for (const DdsFormatCode& entry : kDdsFormatCodeTable) {
          if (entry.code == fourCC) found = &entry;
        }
      }
      if (!found || CreateColorFormat(format, found->bits, found->red, found->green, found->blue,
                                      found->alpha) != 0) {
        return -1;
      }
    }
  } else if (pixelFlags & kPixelRgb) {
    if (CreateColorFormat(format, static_cast<int>(rgbBits), masks[0], masks[1], masks[2], masks[3]) != 0) {
      return -1;
    }
  } else {
    return -1;
  }

  // The header counts the top level with the others; the image counts only
  // the smaller levels after it, and never more than halving reaches 1 x 1.
  int mipmaps = 0;
  if ((flags & kHeaderMipMapCount) && (caps & kCapsMipMap) && (caps & kCapsComplex) && headerMipMaps > 1) {
    // Counts halvings of the longer side: 8 x 8 gives 3 (4, 2, 1), and 8 x 1 gives 3 as well.
    int most = 0;
    while ((width >> (most + 1)) > 0 || (height >> (most + 1)) > 0) ++most;
    // Compared as unsigned before the cast, so a huge count cannot turn negative. A count of 40 on
    // a 4 x 4 picture compares 39 with 2 and keeps 2.
    mipmaps = headerMipMaps - 1 < static_cast<uint32_t>(most) ? static_cast<int>(headerMipMaps - 1) : most;
  }

  uint64_t pitch = 0, total = 0;
  if (compression) {
    // Each level holds whole 4 x 4 blocks, at least one.
    for (int level = 0; level <= mipmaps; ++level) {
      // The shorter side can shift down to 0 before the longer one reaches 1, hence the floor of 1
      // below.
      int w = width >> level, h = height >> level;
      total += CompressedTopLevelBytes(*format, w > 0 ? w : 1, h > 0 ? h : 1);
    }
  } else {
    // Widened before multiplying, so a large width cannot overflow 32 bits.
    uint64_t rowBytes = static_cast<uint64_t>(format->bytesPerPixel) * width;
    pitch = (flags & kHeaderPitch) ? headerPitch : rowBytes;
    // A pitch below the row size would make rows overlap, and one above 0x7FFFFFFF would not fit
    // the int it is stored in.
    if (pitch < rowBytes || pitch > 0x7FFFFFFF) {
      std::memset(image, 0, sizeof *image);
      return -1;
    }
    for (uint64_t level = 0, bytes = pitch * height; level <= static_cast<uint64_t>(mipmaps);
         ++level, bytes /= 4) {
      total += bytes;
    }
  }
  // Comparing with what the stream still holds refuses a large claim backed by little data before
  // any memory is taken.
  if (total == 0 || total > MaxDecodedBytes() ||
      static_cast<uint64_t>(RemainingBytes(reader, stream)) < total) {
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  void* pixels = AllocPixels(total, "decode_dds", __LINE__);
  if (!pixels || !ReadExact(reader, stream, pixels, total)) {
    if (pixels) FreeMemory(pixels);
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  image->mipmapCount = mipmaps;
  return 0;
}

}  // namespace tesra::image
