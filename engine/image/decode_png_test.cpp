// PNG decoding through libpng: every colour type lands in its documented
// format with the file's exact pixels, and library errors leave only the
// decoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"
#include "tests/support/process_memory.h"

using namespace tesra::testing;
using tesra::image::DecodePng;

namespace {

// The shape a decoded case must have. An alphaMask of 0 means the format declares no alpha, even
// where an alpha byte is still present in the rows.
struct Expected {
  int bytesPerPixel;
  uint32_t redMask, alphaMask;
  std::string rows;  // pixel bytes, top row first
};

// A 3 x 2 picture over three entries with distinct channel values, so that a swapped channel or
// index shows. Each row's 6 bits fill a byte of their own: 0x18 is 00 01 10 and two bits of
// padding.
PngLayout Palette2x2(bool withTransparency) {
  PngLayout p;
  p.width = 3;
  p.height = 2;
  p.bitDepth = 2;
  p.colorType = PNG_COLOR_TYPE_PALETTE;
  p.palette = {{200, 100, 50}, {1, 2, 3}, {250, 251, 252}};
  if (withTransparency) p.paletteAlpha = {0, 128};  // entry 2 stays opaque
  // Indexes 0 1 2 / 2 1 0, two bits each, high first.
  p.rows = Bytes({0x18, 0x90});
  return p;
}

TEST(DecodePng, EachColourTypeGivesItsFormatAndPixels) {
  struct Case {
    const char* name;
    PngLayout layout;
    Expected expected;
  };
  std::vector<Case> cases;
  cases.push_back({"palette without tRNS keeps indexes",
                   Palette2x2(false),
                   {1, 0x00FF0000u, 0, Bytes({0, 1, 2, 2, 1, 0})}});
  cases.push_back({"palette with tRNS becomes A8R8G8B8",
                   Palette2x2(true),
                   {4, 0x00FF0000u, 0xFF000000u,
                    Bytes({50,  100, 200, 0,   3, 2, 1, 128, 252, 251, 250, 255,
                           252, 251, 250, 255, 3, 2, 1, 128, 50,  100, 200, 0})}});
  {
    PngLayout p;
    p.width = 4;
    p.height = 1;
    p.bitDepth = 4;
    p.colorType = PNG_COLOR_TYPE_GRAY;
    p.rows = Bytes({0x0F, 0x85});  // 0, 15, 8, 5 scaled by 17
    cases.push_back({"4-bit grey is widened to the grey palette",
                     p,
                     {1, 0x00FF0000u, 0, Bytes({0, 255, 136, 85})}});
  }
  {
    PngLayout p;
    p.width = 2;
    p.height = 1;
    // No expansion is requested at this depth. Dropping the low bytes leaves 2 bytes for 2 pixels,
    // below the 2 * width that selects the 16-bit grey format.
    p.bitDepth = 16;
    p.colorType = PNG_COLOR_TYPE_GRAY;
    p.rows = Bytes({0x12, 0x34, 0xAB, 0xCD});
    cases.push_back({"16-bit grey keeps the high bytes", p, {1, 0x00FF0000u, 0, Bytes({0x12, 0xAB})}});
  }
  {
    PngLayout p;
    p.width = 2;
    p.height = 1;
    p.bitDepth = 8;
    p.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    p.rows = Bytes({10, 20, 30, 40});
    cases.push_back({"grey with alpha: 16 bits, grey in the low byte",
                     p,
                     {2, 0x00FFu, 0, Bytes({10, 20, 30, 40})}});
  }
  {
    PngLayout p;
    p.width = 3;
    p.height = 1;
    p.bitDepth = 8;
    p.colorType = PNG_COLOR_TYPE_GRAY;
    p.transparentColor = true;
    // Grey 7 is the transparent value, so the first pixel gets alpha 0 and the others 255. The
    // added byte makes 6 bytes for 3 pixels, which leads the decoder to the 16-bit format.
    p.transparent.gray = 7;
    p.rows = Bytes({7, 8, 9});
    cases.push_back({"grey with tRNS: 16 bits as grey with alpha",
                     p,
                     {2, 0x00FFu, 0, Bytes({7, 0, 8, 255, 9, 255})}});
  }
  {
    PngLayout p;
    p.width = 2;
    p.height = 2;
    p.colorType = PNG_COLOR_TYPE_RGB;
    p.rows = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    cases.push_back({"RGB becomes blue, green, red",
                     p,
                     {3, 0x00FF0000u, 0, Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10})}});
  }
  {
    PngLayout p;
    p.width = 2;
    p.height = 1;
    p.colorType = PNG_COLOR_TYPE_RGB;
    p.transparentColor = true;
    // All three channels have to match: 1, 2, 3 becomes transparent, while 1, 2, 4 differs only in
    // blue and stays opaque.
    p.transparent.red = 1;
    p.transparent.green = 2;
    p.transparent.blue = 3;
    p.rows = Bytes({1, 2, 3, 1, 2, 4});
    cases.push_back({"RGB with tRNS becomes A8R8G8B8",
                     p,
                     {4, 0x00FF0000u, 0xFF000000u, Bytes({3, 2, 1, 0, 4, 2, 1, 255})}});
  }
  {
    PngLayout p;
    p.width = 2;
    p.height = 1;
    p.colorType = PNG_COLOR_TYPE_RGBA;
    p.rows = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    cases.push_back({"RGBA", p, {4, 0x00FF0000u, 0xFF000000u, Bytes({3, 2, 1, 4, 7, 6, 5, 8})}});
  }
  {
    PngLayout p;
    p.width = 1;
    p.height = 2;
    p.bitDepth = 16;
    p.colorType = PNG_COLOR_TYPE_RGBA;
    // These low bytes tell cutting from rounding: scaled to 8 bits, 0x11FF would round to 0x12 and
    // 0xA100 to 0xA0, whereas dropping the low byte gives 0x11 and 0xA1.
    p.rows = Bytes({0x11, 0xFF, 0x22, 0xFF, 0x33, 0xFF, 0x44, 0xFF, 0xA1, 0x00, 0xA2, 0x00, 0xA3,
                    0x00, 0xA4, 0x00});
    cases.push_back({"16-bit RGBA keeps the high bytes",
                     p,
                     {4, 0x00FF0000u, 0xFF000000u,
                      Bytes({0x33, 0x22, 0x11, 0x44, 0xA3, 0xA2, 0xA1, 0xA4})}});
  }
  {
    // Interlaced: the same pixels as stored row by row.
    PngLayout p;
    // The interlace pattern repeats every 8 pixels; a side of 9 reaches one pixel into the next
    // block, so partly filled blocks are covered too.
    p.width = 9;
    p.height = 9;
    p.colorType = PNG_COLOR_TYPE_RGB;
    p.interlaced = true;
    std::string expected;
    for (int i = 0; i < 81; ++i) {
      p.rows += Bytes({i, 2 * i, 255 - i});
      expected += Bytes({255 - i, 2 * i, i});
    }
    cases.push_back({"interlaced RGB", p, {3, 0x00FF0000u, 0, expected}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = BuildPng(c.layout);
    ASSERT_FALSE(file.empty());
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodePng, file, &image));
    EXPECT_EQ(c.layout.width, image.width);
    EXPECT_EQ(c.layout.height, image.height);
    EXPECT_EQ(c.expected.bytesPerPixel, image.format.bytesPerPixel);
    EXPECT_EQ(c.expected.redMask, image.format.redMask);
    EXPECT_EQ(c.expected.alphaMask, image.format.alphaMask);
    EXPECT_EQ(c.layout.width * c.expected.bytesPerPixel, image.pitch);
    EXPECT_EQ(c.expected.rows, PixelRows(image));
    ReleaseRasterImage(&image);
  }
}

TEST(DecodePng, PaletteWithoutTransparencyKeepsTheFilesEntriesAndBlackAfterThem) {
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodePng, BuildPng(Palette2x2(false)), &image));
  const PaletteEntry* p = image.format.palette;
  EXPECT_EQ(200, p[0].red);
  EXPECT_EQ(100, p[0].green);
  EXPECT_EQ(50, p[0].blue);
  EXPECT_EQ(252, p[2].blue);
  // The file fills entries 0 to 2 only. One 32-bit load checks the three colours and the fourth
  // byte of an entry together.
  for (int i = 3; i < 256; ++i) {
    EXPECT_EQ(0u, tesra::image::LoadU32(reinterpret_cast<const uint8_t*>(&p[i]))) << i;
  }
  ReleaseRasterImage(&image);
}

TEST(DecodePng, GreyWithAlphaReadsAsGrey) {
  PngLayout p;
  p.width = 1;
  p.height = 1;
  p.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  p.rows = Bytes({90, 3});
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodePng, BuildPng(p), &image));
  int r, g, b, a;
  // All three colour masks cover the low byte, hence 90 three times; the stored alpha 3 has no
  // mask and reads as 0.
  ASSERT_EQ(0, GetRasterPixel(&image, 0, 0, &r, &g, &b, &a));
  EXPECT_EQ(90, r);
  EXPECT_EQ(90, g);
  EXPECT_EQ(90, b);
  EXPECT_EQ(0, a);
  ReleaseRasterImage(&image);
}

// Rewrites the CRC of the chunk whose type starts at typeAt.
void FixCrc(std::string& file, size_t typeAt, size_t dataLength) {
  // A PNG chunk's CRC covers the 4 type bytes and the data, but not the length field before them.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + typeAt),
                    static_cast<uInt>(dataLength + 4));
  for (int i = 0; i < 4; ++i)
    file[typeAt + 4 + dataLength + i] = static_cast<char>(crc >> (24 - 8 * i));
}

TEST(DecodePng, DamagedFilesAndLibraryErrorsGiveMinusOneWithoutLeaks) {
  PngLayout p;
  p.width = 4;
  p.height = 4;
  p.colorType = PNG_COLOR_TYPE_RGBA;
  p.rows = std::string(64, '\x40');
  const std::string good = BuildPng(p);
  // Overwrites the header's size fields: 8 signature bytes, 4 of length and 4 of type put the
  // width at 16 and the height at 20. The CRC is renewed so that a checksum mismatch cannot be the
  // reason for the refusal.
  auto withSize = [&](uint32_t width, uint32_t height) {
    std::string file = good;
    for (int i = 0; i < 4; ++i) {
      file[16 + i] = static_cast<char>(width >> (24 - 8 * i));
      file[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    FixCrc(file, 12, 13);
    return file;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // The cases stop the decoder at different stages. At 4 x 400 the header is valid but the data
  // holds only 4 rows; without the 12-byte end chunk the pixels decode in full and only
  // png_read_end fails.
  std::vector<Case> cases = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"not a PNG", "\x89PNX" + good.substr(4)},
      {"header CRC wrong",
       [&] {
         std::string f = good;
         f[29] ^= 1;
         return f;
       }()},
      {"width 0", withSize(0, 4)},
      {"width 2^31 - 1", withSize(0x7FFFFFFF, 4)},
      {"width 2^31", withSize(0x80000000u, 4)},
      {"wider than the limit", withSize(40000, 1)},
      {"image data too short for the size", withSize(4, 400)},
      {"image end missing", good.substr(0, good.size() - 12)},
      {"last byte missing", good.substr(0, good.size() - 1)},
  };
  {
    std::string f = good;
    size_t idat = f.find("IDAT");
    // The type and the 2-byte zlib header take 6 bytes, so this hits the deflate data itself; the
    // chunk's CRC is left as it was and no longer matches either.
    f[idat + 6] ^= 0x55;  // compressed data damaged
    cases.push_back({"image data damaged", f});
  }
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodePng, c.file, &image));
    // The library's error path frees the pixels and zeroes the image, so no pointer to freed
    // memory may remain.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

// A chunk's declared length is only a claim: a short file that declares a
// text chunk of a gigabyte must be refused without the library taking (and
// zeroing) a buffer of that size. The process's peak resident set shows it.
TEST(DecodePng, ChunkLongerThanTheFileTakesNoMemoryForIt) {
  PngLayout p;
  p.width = 82;
  p.height = 2;
  p.colorType = PNG_COLOR_TYPE_RGB;
  p.rows = std::string(2 * (1 + 82 * 3), '\x20');
  std::string file = BuildPng(p);
  // The length 4 is given because the third byte is zero and would end a plain C string. "PLTE" is
  // already data of the text chunk, not a second chunk.
  std::string text = std::string("\x49\x54\x00\x06", 4) + "tEXtPLTE";  // 1.2 GB declared
  // Offset 33 lies just behind the signature (8 bytes) and the header chunk (25).
  file.insert(33, text);
  // Cut to 49 bytes: 8 bytes of the claimed data are present, and the picture's own data is gone.
  file.resize(33 + text.size() + 4);

  // The peak never falls, so it is taken after the file is built; the difference is what decoding
  // added above it.
  long peakBefore = PeakResidentKiB();
  ASSERT_GT(peakBefore, 0);
  RasterImage image;
  EXPECT_EQ(-1, RunDecoder(DecodePng, file, &image));
  long peakAfter = PeakResidentKiB();
  // A zeroed buffer of the declared length would add about 1.2 million KiB, far above this bound
  // of 64 MiB.
  EXPECT_LT(peakAfter - peakBefore, 64 * 1024)
      << "peak resident set grew by " << peakAfter - peakBefore << " KiB";
}

}  // namespace
