// PNG out through libpng, into memory first: the file is written through the
// platform's file calls, whole or not at all.
#include "engine/image/encode_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "engine/platform/system.h"

namespace tesra::image {

namespace {

// Encodes an RGB picture completely in memory with libpng, then writes the bytes to disk in one
// call. AppendBytes receives libpng's output and grows the vector that Encode registered as the io
// pointer. WriteRgbPng opens the file only after encoding succeeds, so an encoding error never
// touches an existing file.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passed because a null callback would select libpng's default flush, which expects a FILE behind
// the io pointer.
void NoFlush(png_structp) {}

// libpng's setjmp must not share a frame with objects that need destroying.
bool Encode(int width, int height, const uint8_t* rgb, int pitch, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Any libpng error in the calls below jumps back here with a nonzero result, so this one branch
  // frees the structs for all of them.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Only width * 3 bytes of each row are read; padding up to pitch is skipped.
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * pitch);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteRgbPng(const char* path, int width, int height, const uint8_t* rgb, int pitch, bool createNew) {
  if (!path || !path[0] || !rgb || width <= 0 || height <= 0 || pitch < width * 3) return false;
  std::vector<uint8_t> bytes;
  if (!Encode(width, height, rgb, pitch, &bytes)) return false;
  platform::File* file = platform::OpenFile(
      path, platform::FileAccess::Write,
      createNew ? platform::FileDisposition::CreateNew : platform::FileDisposition::CreateAlways);
  if (!file) return false;
  bool written = platform::WriteFile(file, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  platform::CloseFile(file);
  // A short write leaves a truncated PNG, so it is removed, after the file is closed.
  if (!written) platform::DeleteFile(path);
  return written;
}

}  // namespace tesra::image
