// PNG files through libpng, read from the engine's stream. The library does
// the unpacking; this file picks the transformations and the result format
// from the file's colour type.
//
// The library is created with its own version string: today's libpng
// refuses to run for callers that announce the old 1.2 series.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "engine/image/image_decoders.h"
#include "engine/platform/system.h"

namespace tesra::image {
namespace {

struct PngInput {
  const StreamReader* reader;
  void* stream;
  int64_t remaining;  // measured once, when the decoder starts
};

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (static_cast<uint64_t>(input->remaining) < length ||
      input->reader->Read(data, 1, length, input->stream) != length) {
    png_error(png, "Read Error");
  }
  input->remaining -= static_cast<int64_t>(length);
}

// The library's messages go to an attached debugger only, as a windowed
// program's console output would; the decoder's -1 is what callers act on.
void ShowMessage(const char* kind, png_const_charp message) {
  char text[256];
  snprintf(text, sizeof text, "libpng %s: %s\n", kind, message ? message : "");
  platform::DebuggerOutput(text);
}
[[noreturn]] void AbandonDecoder(png_structp png, png_const_charp message) {
  ShowMessage("error", message);
  png_longjmp(png, 1);
}
void ShowWarning(png_structp, png_const_charp message) { ShowMessage("warning", message); }

}  // namespace

int DecodePng(const StreamReader* reader, void* stream, RasterImage* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, AbandonDecoder, ShowWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  auto* input = static_cast<PngInput*>(AllocMemory(sizeof(PngInput), "decode_png", __LINE__));
  png_bytep* volatile rows = nullptr;
  uint8_t* volatile pixels = nullptr;
  if (!input) {
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (rows) FreeMemory(rows);
    if (pixels) FreeMemory(pixels);
    FreeMemory(input);
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  input->reader = reader;
  input->stream = stream;
  input->remaining = RemainingBytes(reader, stream);
  png_set_read_fn(png, input, ReadFromStream);
  png_set_sig_bytes(png, 0);
  png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
  // Only the header, the palette and its transparency make the picture. The
  // library takes (and zeroes) a buffer of a text, profile or other
  // ancillary chunk's declared length before reading it, so that a 50-byte
  // file declaring a 1 GiB text chunk would cost a gigabyte; skipped chunks
  // are read through a small buffer instead.
  static const png_byte kSkipped[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped,
                              static_cast<int>(sizeof kSkipped / 5));
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (!WithinPixelBudget(width, height)) png_error(png, "Image over the pixel budget");
  bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  bool expand = (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || hasTransparency;
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_packswap(png);
  if (expand) png_set_expand(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  size_t rowBytes = png_get_rowbytes(png, info);
  int channels = png_get_channels(png, info);
  uint64_t bytes = static_cast<uint64_t>(rowBytes) * height;
  if (!DecodedSizeAllowed(width, height, bytes) || rowBytes > 0x7FFFFFFF ||
      rowBytes < static_cast<uint64_t>(width) * channels) {
    png_error(png, "Image too large");
  }
  pixels = static_cast<uint8_t*>(AllocPixels(bytes, "decode_png", __LINE__));
  rows = static_cast<png_bytep*>(AllocMemory(sizeof(png_bytep) * height, "decode_png", __LINE__));
  if (!pixels || !rows) png_error(png, "Out of memory");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + rowBytes * y;
  png_read_image(png, rows);
  png_read_end(png, nullptr);

  ColorFormat* format = &image->format;
  if (channels == 4) {
    CreateARGB8Format(format);
  } else if (colorType == PNG_COLOR_TYPE_PALETTE && !expand) {
    CreatePaletteFormat(format);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE) {
      for (int i = 0; i < entries && i < 256; ++i) {
        format->palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
      }
    }
  } else if (grey) {
    if (rowBytes >= 2 * static_cast<uint64_t>(width)) {
      // Grey with alpha: the grey byte is read as all three colours; the
      // alpha byte above it is not used.
      CreateColorFormat(format, 16, 0x00FF, 0x00FF, 0x00FF, 0);
    } else {
      CreateGrayFormat(format);
    }
  } else if (channels == 3) {
    CreateFullColorFormat(format);
  } else {
    png_error(png, "Unexpected channel count");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  FreeMemory(rows);
  FreeMemory(input);
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(rowBytes);
  image->pixels = pixels;
  return 0;
}

}  // namespace tesra::image
