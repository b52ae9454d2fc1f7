// Test support for the picture decoders: a memory stream read through the
// six StreamReader operations, small file builders for every format (PNG and
// JPEG written with libpng and libjpeg), and pixel access.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/image/image_decoders.h"
#include "engine/tesra.h"

namespace tesra::testing {

// A stream over bytes held by the test, with the seek and read rules of a
// memory stream (clamped seeks, whole items, end flag).
struct TestStream {
  std::string bytes;
  int position = 0;
  // Set by a read that starts at the end of the bytes, not by the read that consumes the last one;
  // a seek clears it.
  int atEnd = 0;
};

inline int TestTell(void* s) { return static_cast<TestStream*>(s)->position; }
// Origin 0 counts from the start, 1 from the current position and any other value from the end.
// The target is clamped to the stream: with 4 bytes, offset -10 from the end lands on 0 and offset
// 9 from the start lands on 4. It reports success even when it clamped.
inline int TestSeek(void* s, int offset, int origin) {
  auto* t = static_cast<TestStream*>(s);
  int64_t base = origin == 0   ? 0
                 : origin == 1 ? t->position
                               : static_cast<int64_t>(t->bytes.size());
  // The sum is formed in 64 bits so that a large offset cannot overflow int before the clamping.
  int64_t p = base + offset;
  if (p < 0) p = 0;
  if (p > static_cast<int64_t>(t->bytes.size())) p = static_cast<int64_t>(t->bytes.size());
  t->position = static_cast<int>(p);
  t->atEnd = 0;
  return 0;
}
inline size_t TestRead(void* buffer, size_t itemSize, size_t itemCount, void* s) {
  auto* t = static_cast<TestStream*>(s);
  if (itemSize == 0 || itemCount == 0) return 0;
  size_t remaining = t->bytes.size() - static_cast<size_t>(t->position);
  if (remaining == 0) {
    t->atEnd = 1;
    return 0;
  }
  // Only whole items are delivered while at least one fits: with 10 bytes left, a request for 5
  // items of 4 bytes copies 8 bytes and returns 2.
  size_t items = itemSize * itemCount <= remaining ? itemCount : remaining / itemSize;
  // When less than one item is left, the tail is still copied and counted as one item: with 2
  // bytes left and items of 4, 2 bytes are copied and 1 is returned. The rest of the caller's
  // buffer stays untouched.
  size_t bytes = items ? items * itemSize : remaining;
  std::memcpy(buffer, t->bytes.data() + t->position, bytes);
  t->position += static_cast<int>(bytes);
  return items ? items : 1;
}
inline int TestEof(void* s) { return static_cast<TestStream*>(s)->atEnd; }
inline int TestIdle(void*) { return 1; }
inline int TestClose(void*) { return 0; }
// The entries are positional, so their order has to match the members of StreamReader.
inline const StreamReader kTestReader = {TestTell, TestSeek, TestRead,
                                         TestEof,  TestIdle, TestClose};

using DecoderFunction = int (*)(const StreamReader*, void*, RasterImage*);

// Runs one decoder on bytes from position 0.
inline int RunDecoder(DecoderFunction decode, const std::string& bytes, RasterImage* image) {
  // The stream holds its own copy of the bytes and starts at position 0 with the end flag clear,
  // so runs do not influence each other.
  TestStream stream{bytes};
  // Zeroing first means that fields the decoder leaves alone read as 0 rather than as leftovers of
  // an earlier run.
  std::memset(image, 0, sizeof *image);
  return decode(&kTestReader, &stream, image);
}
// Goes through DecodeImageStream instead of one chosen decoder. The image is handed over as the
// caller left it, without the clearing that RunDecoder does.
inline int RunChain(const std::string& bytes, RasterImage* image) {
  TestStream stream{bytes};
  return DecodeImageStream(&kTestReader, &stream, image);
}

// Rows are pitch bytes apart, which may be more than the pixels need: with a pitch of 16 and 3
// bytes per pixel, pixel (3, 2) is at byte 2 * 16 + 3 * 3 = 41. The coordinates are not checked.
inline const uint8_t* PixelAt(const RasterImage& image, int x, int y) {
  return static_cast<const uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch +
         static_cast<size_t>(x) * image.format.bytesPerPixel;
}
// The image's pixel bytes row by row, without the padding after each row.
inline std::string PixelRows(const RasterImage& image) {
  std::string out;
  size_t rowBytes = static_cast<size_t>(image.width) * image.format.bytesPerPixel;
  for (int y = 0; y < image.height; ++y) {
    out.append(reinterpret_cast<const char*>(PixelAt(image, 0, y)), rowBytes);
  }
  return out;
}

// ---- little-endian byte building ----
inline void Put8(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
// Low byte first: 0x1234 is stored as 34 12. Put32 builds on this by writing its low half before
// its high half.
inline void Put16(std::string& s, uint32_t v) {
  Put8(s, v);
  Put8(s, v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v);
  Put16(s, v >> 16);
}
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) Put8(s, static_cast<uint32_t>(v));
  return s;
}

// ---- BMP ----
struct BmpLayout {
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top-down
  int bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB; padded to 2^bits entries for bits <= 8
  uint32_t masks[3] = {0, 0, 0};  // written for 16 and 32 bits and bit fields
  std::string data;               // the stored pixel data, as the file holds it
};
inline std::string BuildBmp(const BmpLayout& layout) {
  std::string info;
  Put32(info, 40);
  // A negative height passes through the cast as two's complement, so -2 is stored as FE FF FF FF.
  Put32(info, static_cast<uint32_t>(layout.width));
  Put32(info, static_cast<uint32_t>(layout.height));
  Put16(info, 1);
  Put16(info, static_cast<uint32_t>(layout.bits));
  Put32(info, layout.compression);
  Put32(info, static_cast<uint32_t>(layout.data.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, 0);
  Put32(info, 0);
  if (layout.bits <= 8) {
    // The table always gets its full 2^bits entries: 4 bits give 16 entries, with missing ones
    // written as 0 and surplus ones in the layout left out.
    size_t entries = size_t{1} << layout.bits;
    for (size_t i = 0; i < entries; ++i)
      Put32(info, i < layout.palette.size() ? layout.palette[i] : 0);
  } else if (layout.bits == 16 || layout.bits == 32 || layout.compression == 3) {
    for (uint32_t m : layout.masks) Put32(info, m);
  }
  std::string file = "BM";
  // The pixel data follows the 14-byte file header, the 40-byte info header and whatever table was
  // added: offset 54 for plain 24 bits, 66 with three masks, 1078 with 256 palette entries.
  uint32_t offset = static_cast<uint32_t>(14 + info.size());
  Put32(file, offset + static_cast<uint32_t>(layout.data.size()));
  Put32(file, 0);
  Put32(file, offset);
  return file + info + layout.data;
}

// ---- TGA ----
struct TgaLayout {
  std::string id;
  int colorMapType = 0;
  int imageType = 2;
  int mapFirst = 0;
  // Written to the header as given and not derived from colorMap, so a test can also describe a
  // map that disagrees with the stored bytes.
  int mapLength = 0;
  int mapEntryBits = 0;
  int xOrigin = 0, yOrigin = 0;
  int width = 1, height = 1;
  int pixelBits = 24;
  int descriptor = 0x20;  // top-down, left to right
  std::string colorMap;   // as stored
  std::string data;       // pixel data as stored
  bool footer = false;
};
// Writes an 18-byte header, then the id, the colour map and the pixel data in that order. The id
// length is a single byte, so an id has to stay below 256 bytes for the header to match it.
inline std::string BuildTga(const TgaLayout& t) {
  std::string s;
  Put8(s, static_cast<uint32_t>(t.id.size()));
  Put8(s, static_cast<uint32_t>(t.colorMapType));
  Put8(s, static_cast<uint32_t>(t.imageType));
  Put16(s, static_cast<uint32_t>(t.mapFirst));
  Put16(s, static_cast<uint32_t>(t.mapLength));
  Put8(s, static_cast<uint32_t>(t.mapEntryBits));
  Put16(s, static_cast<uint32_t>(t.xOrigin));
  Put16(s, static_cast<uint32_t>(t.yOrigin));
  Put16(s, static_cast<uint32_t>(t.width));
  Put16(s, static_cast<uint32_t>(t.height));
  Put8(s, static_cast<uint32_t>(t.pixelBits));
  Put8(s, static_cast<uint32_t>(t.descriptor));
  s += t.id + t.colorMap + t.data;
  // The footer is 26 bytes: two zero offsets, the 16-character signature, a full stop and a
  // terminating zero byte.
  if (t.footer) {
    Put32(s, 0);
    Put32(s, 0);
    s += "TRUEVISION-XFILE";
    s += ".";
    s.push_back('\0');
  }
  return s;
}

// ---- DDS ----
struct DdsLayout {
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  int32_t width = 4, height = 4;
  uint32_t pitch = 0;
  uint32_t mipMaps = 0;
  uint32_t pixelFlags = 0x4;
  std::string fourCC = "DXT1";  // or a 4-byte code
  uint32_t fourCCValue = 0;     // used when fourCC is empty
  uint32_t bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  uint32_t caps = 0x1000;
  std::string data;
};
// The magic and a 124-byte header come first, so the data starts at byte 128. The fields go out in
// the order of the format, which puts height before width.
inline std::string BuildDds(const DdsLayout& d) {
  std::string s = "DDS ";
  std::string h;
  Put32(h, 124);
  Put32(h, d.flags);
  Put32(h, static_cast<uint32_t>(d.height));
  Put32(h, static_cast<uint32_t>(d.width));
  Put32(h, d.pitch);
  Put32(h, 0);  // depth
  Put32(h, d.mipMaps);
  // Eleven reserved words fill header bytes 28 to 71, which brings the pixel format to offset 72.
  for (int i = 0; i < 11; ++i) Put32(h, 0);
  Put32(h, 32);  // pixel format size, at 72
  Put32(h, d.pixelFlags);
  // Any length other than 4 selects fourCCValue, so the field takes up four bytes in either case
  // and the later offsets hold.
  if (d.fourCC.size() == 4) {
    h += d.fourCC;
  } else {
    Put32(h, d.fourCCValue);
  }
  Put32(h, d.bits);
  for (uint32_t m : d.masks) Put32(h, m);
  Put32(h, d.caps);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  return s + h + d.data;
}

// ---- raw BGRA ----
inline std::string BuildRawBgra(uint32_t depth, int32_t width, int32_t height, const std::string& data) {
  // The header is 16 bytes: the tag, then depth, width and height as 32-bit values, with the depth
  // ahead of the size.
  std::string s = "BGRA";
  Put32(s, depth);
  Put32(s, static_cast<uint32_t>(width));
  Put32(s, static_cast<uint32_t>(height));
  return s + data;
}

// ---- PNG, written by libpng ----
struct PngLayout {
  int width = 1, height = 1;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS for palette pictures
  bool transparentColor = false;      // tRNS for grey and RGB pictures
  png_color_16 transparent{};
  std::string rows;  // packed rows exactly as PNG stores them (big-endian samples)
};
// The write callback of libpng: the io pointer is the output string that BuildPng registered, and
// each chunk of output is appended to it.
inline void AppendToString(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
inline void NoFlush(png_structp) {}
inline std::string BuildPng(const PngLayout& p) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a layout it rejects yields an empty string
  // instead of a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) {
    png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  }
  // Palette alpha takes precedence; transparentColor is only looked at when paletteAlpha is empty.
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
  } else if (p.transparentColor) {
    png_color_16 color = p.transparent;
    png_set_tRNS(png, info, nullptr, 0, &color);
  }
  png_write_info(png, info);
  // The row length is derived from the data, so rows must hold exactly height equal rows and
  // height must not be 0: 12 bytes for a 2 x 2 RGB picture give 6 per row.
  size_t rowBytes = p.rows.size() / static_cast<size_t>(p.height);
  std::vector<png_bytep> rows(static_cast<size_t>(p.height));
  std::string copy = p.rows;
  for (int y = 0; y < p.height; ++y) {
    rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(copy.data()) + rowBytes * y;
  }
  // Takes all rows at once because an interlaced picture is written in several passes over them.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG, written by libjpeg ----
struct JpegLayout {
  int width = 8, height = 8;
  int components = 3;   // 1 grey, 3 RGB, 4 CMYK
  std::string samples;  // width * components bytes per row, rows top to bottom
  int quality = 100;
  bool progressive = false;
};
inline std::string BuildJpeg(const JpegLayout& j) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error handler ends the process on a fatal libjpeg error, so unlike BuildPng this
  // builder has no empty result for a bad layout.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting with a null buffer makes libjpeg allocate the memory itself; it belongs to this
  // function afterwards and is released with free below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(j.width);
  info.image_height = static_cast<JDIMENSION>(j.height);
  info.input_components = j.components;
  info.in_color_space = j.components == 1 ? JCS_GRAYSCALE : j.components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on the input colour space, so that is set first. Quality, progression and
  // sampling factors come after, because this call would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, j.quality, TRUE);
  if (j.progressive) jpeg_simple_progression(&info);
  // No chroma subsampling, so that flat colour areas come back exactly.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  std::string copy = j.samples;
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which moves the row pointer and ends the loop:
    // at width 8 with 3 components, row 2 starts at byte 48.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(copy.data()) +
                   static_cast<size_t>(info.next_scanline) * j.width * j.components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and its size are final only after jpeg_finish_compress, and the bytes are copied
  // out before the buffer is freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

}  // namespace tesra::testing
