// PNG input and output for the picture generator through libpng.
#include "tools/picgen/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tesra::picgen {
namespace {

// Converts between in-memory RGBA pictures and PNG files through libpng, whose errors arrive as a
// longjmp into the setjmp block of the running function. That block destroys the libpng structs
// and returns false with a reason. The stdio handle is owned by a unique_ptr with this closer, so
// each return closes it, after the structs that use it are gone.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng would print its complaints; the callers get them as a result.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Returning normally lets libpng carry on after a warning, whereas an error jumps out.
void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  // Checked before fopen, because mode "wb" empties an existing file. A 2 x 3 picture must hold
  // exactly 2 * 3 * 4 = 24 bytes, or the row pointers would not match the buffer.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
    if (error) *error = "empty or inconsistent picture";
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows(picture.height);
  for (int y = 0; y < picture.height; ++y)
    rows[y] = const_cast<png_bytep>(&picture.rgba[static_cast<size_t>(y) * picture.width * 4]);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // libpng writes through stdio's buffer, so a full disk may show only when the last bytes are
  // flushed.
  if (std::fflush(file.get()) != 0) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Picture* picture, std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  unsigned char signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    if (error) *error = path + " is not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  // Declared ahead of setjmp because a longjmp must not skip the destructors of objects created
  // after it.
  Picture result;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (error) *error = "cannot decode " + path;
    return false;
  }
  png_init_io(png, file.get());
  // The signature check has already consumed these 8 bytes, so libpng must not look for them
  // again.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  // Palette, low-bit grey and transparency chunks are expanded, 16-bit samples cut to 8, grey
  // widened to RGB, and opaque alpha added where there is none. The row size of width * 4 relies
  // on all four.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  result.rgba.resize(static_cast<size_t>(result.width) * result.height * 4);
  rows.resize(result.height);
  for (int y = 0; y < result.height; ++y)
    rows[y] = &result.rgba[static_cast<size_t>(y) * result.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *picture = std::move(result);
  return true;
}

}  // namespace tesra::picgen
