// BMP decoding: every stored kind lands top to bottom in the documented
// format, run-length data is bounded by the picture, and damaged files are
// refused without leaks.
#include <gtest/gtest.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"
#include "tests/support/log_reader.h"

using namespace tesra::testing;
using tesra::image::DecodeBmp;

namespace {

// Stored rows of a width x 2 24-bit picture; rowA is the top row.
std::string TwoRows24(const std::string& top, const std::string& bottom, bool bottomUp) {
  // Stored rows take a multiple of four bytes, matching the decoder's rowSize; three 24-bit pixels
  // are 9 bytes and grow to 12. Without the filler the second row would be read from the wrong
  // offset.
  auto pad = [](std::string row) {
    while (row.size() % 4) row.push_back('\0');
    return row;
  };
  return bottomUp ? pad(bottom) + pad(top) : pad(top) + pad(bottom);
}

// Stores one picture in both row orders. With height 2 the decoder's StoredRow takes result row 0
// from stored row 1, with height -2 from stored row 0, so both buffers must match.
TEST(DecodeBmp, BottomUpAndTopDown24BitPicturesAreIdentical) {
  std::string top = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::string bottom = Bytes({10, 11, 12, 13, 14, 15, 16, 17, 18});
  BmpLayout up;
  up.width = 3;
  up.height = 2;
  up.data = TwoRows24(top, bottom, true);
  // Copied so that only the sign of the height and the order of the rows differ between the two
  // files.
  BmpLayout down = up;
  down.height = -2;
  down.data = TwoRows24(top, bottom, false);

  RasterImage a, b;
  ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(up), &a));
  ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(down), &b));
  for (RasterImage* image : {&a, &b}) {
    EXPECT_EQ(3, image->width);
    EXPECT_EQ(2, image->height);
    EXPECT_EQ(12, image->pitch);
    EXPECT_EQ(24, image->format.colorBits);
    EXPECT_EQ(0x00FF0000u, image->format.redMask);
    // The 18 expected bytes hold pixels only; the three filler bytes of each 12-byte row are not
    // part of the comparison.
    EXPECT_EQ(top + bottom, PixelRows(*image));
  }
  ReleaseRasterImage(&a);
  ReleaseRasterImage(&b);
}

TEST(DecodeBmp, PaletteAndDirectColourKinds) {
  // Palette: entry i is (red 10i, green 7i, blue 3i) as 0x00RRGGBB.
  std::vector<uint32_t> palette;
  // The largest entry, i = 15, is (150, 105, 45), so no channel spills into its neighbour.
  for (uint32_t i = 0; i < 16; ++i) palette.push_back((10 * i) << 16 | (7 * i) << 8 | (3 * i));

  struct Case {
    const char* name;
    BmpLayout layout;
    int bytesPerPixel;
    int pitch;
    std::string expectedRows;  // top row first, pitch padding left out
    uint32_t alphaMask;
  };
  std::vector<Case> cases;
  {
    // 4 bits: 3 x 2, pixel bytes high nibble first, pitch = width rounded up to 4.
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    s.bits = 4;
    s.palette = palette;
    // Three 4-bit pixels need two bytes, stored as four. 0x45 0x60 unpacks to 4, 5, 6 and the low
    // nibble of 0x60 is never read, because x stops at the width.
    s.data = Bytes({0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0});  // bottom row first
    cases.push_back({"4-bit", s, 1, 4, Bytes({1, 2, 3, 4, 5, 6}), 0});
  }
  {
    BmpLayout s;
    s.width = 5;
    s.height = -2;
    s.bits = 8;
    s.palette = palette;
    // Indexes 250 to 254 lie beyond the 16 colours set here: stored indexes are copied as they
    // are, without a check against the colours in use.
    s.data = Bytes({9, 8, 7, 6, 5, 0, 0, 0, 250, 251, 252, 253, 254, 0, 0, 0});
    cases.push_back({"8-bit top-down", s, 1, 8, Bytes({9, 8, 7, 6, 5, 250, 251, 252, 253, 254}), 0});
  }
  {
    // 32 bits, no bit fields: the fourth byte becomes alpha, zero here.
    BmpLayout s;
    s.width = 2;
    s.height = 1;
    s.bits = 32;
    s.data = Bytes({1, 2, 3, 0, 4, 5, 6, 0});
    cases.push_back({"32-bit", s, 4, 8, Bytes({1, 2, 3, 0, 4, 5, 6, 0}), 0xFF000000u});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(c.layout), &image));
    EXPECT_EQ(c.bytesPerPixel, image.format.bytesPerPixel);
    EXPECT_EQ(c.pitch, image.pitch);
    EXPECT_EQ(c.alphaMask, image.format.alphaMask);
    EXPECT_EQ(c.expectedRows, PixelRows(image));
    // Only the palette kinds give one byte per pixel; the 32-bit case has no colours to compare.
    // Alpha must be 0 because PaletteFormat overwrites the fourth byte of each entry it copies.
    if (c.bytesPerPixel == 1) {
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(10 * i, image.format.palette[i].red);
        EXPECT_EQ(7 * i, image.format.palette[i].green);
        EXPECT_EQ(3 * i, image.format.palette[i].blue);
        EXPECT_EQ(0, image.format.palette[i].alpha);
      }
    }
    ReleaseRasterImage(&image);
  }
}

// Plain 32-bit rows are copied byte for byte, so a fourth byte of 0 stays alpha 0. Software that
// leaves that byte unused thus yields an invisible picture, and the decoder must not turn it
// opaque by itself.
TEST(DecodeBmp, ThirtyTwoBitPictureWithZeroFourthBytesIsFullyTransparent) {
  BmpLayout s;
  s.width = 2;
  s.height = 2;
  s.bits = 32;
  s.data = Bytes({10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0});
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(s), &image));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      int r, g, b, a;
      ASSERT_EQ(0, GetRasterPixel(&image, x, y, &r, &g, &b, &a));
      EXPECT_EQ(0, a);
    }
  }
  ReleaseRasterImage(&image);
}

TEST(DecodeBmp, RunLengthPicturesFollowTheRulesAndStayInsideThePicture) {
  struct Case {
    const char* name;
    uint32_t compression;
    int width, height;
    std::string data;
    std::string expectedRows;  // indexes, top row first
  };
  // In the move case, one 5 lands at column 0 of the bottom row and leaves x at 1; moving by (2,
  // 1) gives column 3 of the middle row, where the 6 goes. In the first case the literal 1, 2, 3
  // starts at column 3 of 5, so the 3 is cut, yet its padding byte is still skipped. A move down
  // by 200 ends the loop, so the closing run 2, 8 is never read.
  const Case cases[] = {
      // Rows are stored bottom-up: the first row of data is the bottom row.
      {"RLE8 runs, literal with padding, end of row, end of picture", 1, 5, 2,
       Bytes({3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 1}), Bytes({9, 9, 0, 0, 0, 7, 7, 7, 1, 2})},
      {"RLE8 move right and down", 1, 4, 3, Bytes({1, 5, 0, 2, 2, 1, 1, 6, 0, 1}),
       Bytes({0, 0, 0, 0, 0, 0, 0, 6, 5, 0, 0, 0})},
      {"RLE8 run past the row end is cut at the edge", 1, 3, 1, Bytes({200, 4, 0, 1}), Bytes({4, 4, 4})},
      {"RLE8 literal past the row end is cut", 1, 2, 1, Bytes({0, 4, 1, 2, 3, 4, 0, 1}), Bytes({1, 2})},
      {"RLE8 move below the last row ends the picture", 1, 2, 2, Bytes({2, 3, 0, 2, 0, 200, 2, 8}),
       Bytes({0, 0, 3, 3})},
      {"RLE4 runs alternate nibbles, literals high first", 2, 5, 1,
       Bytes({3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1}), Bytes({1, 2, 1, 10, 11})},
      {"RLE4 run past the row end is cut", 2, 3, 1, Bytes({255, 0x34, 0, 1}), Bytes({3, 4, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s;
    s.width = c.width;
    s.height = c.height;
    // The packing and the bit count must agree, RLE8 with 8 and RLE4 with 4, or the decoder
    // refuses the file.
    s.bits = c.compression == 1 ? 8 : 4;
    s.compression = c.compression;
    s.palette = {0x102030, 0x405060};
    s.data = c.data;
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(s), &image));
    EXPECT_EQ(1, image.format.bytesPerPixel);
    // Unpacked pixels take one byte each even when the source has 4 bits, so width 5 gives pitch 8
    // for RLE4 too.
    EXPECT_EQ((c.width + 3) & ~3, image.pitch);
    EXPECT_EQ(c.expectedRows, PixelRows(image));
    EXPECT_EQ(0x10, image.format.palette[0].red);
    EXPECT_EQ(0x60, image.format.palette[1].blue);
    ReleaseRasterImage(&image);
  }
}

TEST(DecodeBmp, OneBitSixteenBitAndBitFieldPicturesBecome24BitColour) {
  struct Case {
    const char* name;
    BmpLayout layout;
    std::string expectedRows;  // blue, green, red per pixel, top row first
  };
  std::vector<Case> cases;
  {
    BmpLayout s;
    s.width = 10;
    s.height = 2;
    s.bits = 1;
    s.palette = {0x112233, 0xAABBCC};
    // Bottom row 1000000001, top row 0100000000 (bits high first).
    s.data = Bytes({0x80, 0x40, 0, 0, 0x40, 0x00, 0, 0});
    std::string p0 = Bytes({0x33, 0x22, 0x11}), p1 = Bytes({0xCC, 0xBB, 0xAA});
    std::string top = p0 + p1, bottom = p1;
    // The comma makes both appends part of the loop. The top row has its first two pixels already
    // and the bottom row its first, so eight more leave the top at ten and the bottom one short,
    // which the last p1 fills.
    for (int i = 0; i < 8; ++i) top += p0, bottom += p0;
    bottom += p1;
    cases.push_back({"1-bit palette lookup", s, top + bottom});
  }
  {
    // 16 bits without bit fields: X1R5G5B5, each channel widened by
    // repeating its bits (31 -> 255, 16 -> 132).
    BmpLayout s;
    s.width = 3;
    s.height = 1;
    s.bits = 16;
    // Little-endian words 0x7FFF, 0x0010 and 0x7C00: white, blue 16 and full red. Two filler bytes
    // bring the 6-byte row to 8.
    s.data = Bytes({0xFF, 0x7F, 0x10, 0x00, 0x00, 0x7C, 0, 0});
    cases.push_back({"16-bit 5-5-5", s, Bytes({255, 255, 255, 132, 0, 0, 0, 0, 255})});
  }
  {
    BmpLayout s;
    s.width = 2;
    s.height = 1;
    s.bits = 16;
    s.compression = 3;
    // Masks are in the order red, green, blue, while the result stores blue first, so the decoder
    // applies masks[2] to the first output byte.
    s.masks[0] = 0xF800;
    s.masks[1] = 0x07E0;
    s.masks[2] = 0x001F;
    // The second word, 0x0020, is 1 in the six-bit green field. Repeating 000001 and keeping the
    // top 8 bits gives 00000100, hence the expected 4.
    s.data = Bytes({0x00, 0xF8, 0x20, 0x00});  // red 31; green 1
    cases.push_back({"16-bit fields 5-6-5", s, Bytes({0, 0, 255, 0, 4, 0})});
  }
  {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bits = 32;
    s.compression = 3;
    s.masks[0] = 0x3FF00000;  // 10-bit channels keep their top 8 bits
    s.masks[1] = 0x000FFC00;
    s.masks[2] = 0x000003FF;
    s.data = std::string();
    // Each 10-bit value loses its two low bits: 0x3FF becomes 0xFF, 0x155 becomes 0x55 and 4
    // becomes 1.
    Put32(s.data, 0x3FF00000u | (0x155u << 10) | 0x004u);
    cases.push_back({"32-bit fields 10-10-10", s, Bytes({0x01, 0x55, 0xFF})});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeBmp, BuildBmp(c.layout), &image));
    EXPECT_EQ(24, image.format.colorBits);
    EXPECT_EQ(0x00FF0000u, image.format.redMask);
    EXPECT_EQ((c.layout.width * 3 + 3) & ~3, image.pitch);
    EXPECT_EQ(c.expectedRows, PixelRows(image));
    ReleaseRasterImage(&image);
  }
}

TEST(DecodeBmp, DamagedAndAbsurdFilesAreRefusedWithoutLeaks) {
  BmpLayout good;
  good.width = 2;
  good.height = 2;
  // Exactly two rows of 8 bytes (6 of pixels, 2 of filler). A claimed height of 3 needs 24 bytes
  // and is therefore refused.
  good.data = std::string(16, '\x11');
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<Case> cases;
  // Starts each case from a fresh copy of the good layout, so a refusal can be traced to the
  // change made in that case.
  auto with = [&](auto change) {
    BmpLayout s = good;
    change(s);
    return BuildBmp(s);
  };
  cases.push_back({"not BM", "BX" + BuildBmp(good).substr(2)});
  cases.push_back({"width 0", with([](BmpLayout& s) { s.width = 0; })});
  cases.push_back({"negative width", with([](BmpLayout& s) { s.width = -2; })});
  cases.push_back({"height 0", with([](BmpLayout& s) { s.height = 0; })});
  // This value has no positive counterpart in 32 bits, so the range check has to reject it before
  // the decoder negates the height.
  cases.push_back({"most negative height", with([](BmpLayout& s) { s.height = INT32_MIN; })});
  cases.push_back({"width 2^31 - 1", with([](BmpLayout& s) { s.width = INT32_MAX; })});
  cases.push_back({"width x height past the limits",
                   with([](BmpLayout& s) { s.width = 30000, s.height = 30000; })});
  cases.push_back({"more rows claimed than stored", with([](BmpLayout& s) { s.height = 3; })});
  cases.push_back({"bit count 7", with([](BmpLayout& s) { s.bits = 7; })});
  cases.push_back({"compression 4 (JPEG inside)", with([](BmpLayout& s) { s.compression = 4; })});
  cases.push_back({"RLE8 with 24 bits", with([](BmpLayout& s) { s.compression = 1; })});
  cases.push_back({"bit fields with 24 bits", with([](BmpLayout& s) { s.compression = 3; })});
  // Two pixels and a row end leave the second row open; the single byte left is too short for a
  // command, which takes two.
  cases.push_back({"RLE8 data ends before the picture", with([](BmpLayout& s) {
                     s.bits = 8, s.compression = 1, s.data = Bytes({2, 1, 0, 0, 2});
                   })});
  cases.push_back({"RLE8 literal runs past the data", with([](BmpLayout& s) {
                     s.bits = 8, s.compression = 1, s.data = Bytes({0, 200, 1, 2, 3});
                   })});
  cases.push_back({"RLE4 move cut off", with([](BmpLayout& s) {
                     s.bits = 4, s.compression = 2, s.data = Bytes({0, 2, 1});
                   })});
  {
    std::string file = BuildBmp(good);
    // Byte 10 is the low byte of the little-endian pixel data offset, so the offset becomes at
    // least 240.
    file[10] = '\xF0';  // pixel data offset past the end
    cases.push_back({"pixel offset past the end", file});
  }
  {
    BmpLayout s = good;
    s.bits = 8;
    s.palette = {1, 2, 3};
    std::string file = BuildBmp(s);
    // The 44-byte read after the file header already takes the first palette entry. That leaves 96
    // bytes where the other 255 entries need 1020.
    cases.push_back({"palette cut short", file.substr(0, 14 + 40 + 100)});
  }
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodeBmp, c.file, &image));
    // Refusals made before the pixel data is decoded return without touching the image, later ones
    // zero it; pixels must be null either way.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

TEST(DecodeBmp, ConversionMemoryFailuresLogTheirTextsAndLeakNothing) {
  OpenTestLog();
  BmpLayout s;
  s.width = 9;
  s.height = 3;
  // One bit per pixel sends the file through ConvertTo24Bits, the only decoding path that logs its
  // allocation failures. Nine pixels take two bytes, stored as four, so three rows make the 12
  // bytes below.
  s.bits = 1;
  s.palette = {0, 0xFFFFFF};
  s.data = std::string(12, '\x5A');
  std::string file = BuildBmp(s);
  uint32_t before = tesra::core::LiveBlockCount();
  int failures = 0;
  // Each round lets the failure strike one allocation later, until a decode succeeds; the bound
  // keeps the loop finite.
  for (int countdown = 1; countdown < 20; ++countdown) {
    tesra::core::SetHeapFailureCountdown(countdown);
    RasterImage image;
    int result = RunDecoder(DecodeBmp, file, &image);
    // Switched off before anything else runs, so the release below and later tests are not hit by
    // a pending failure.
    tesra::core::SetHeapFailureCountdown(0);
    if (result == 0) {
      ReleaseRasterImage(&image);
      break;
    }
    ++failures;
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
  // The decoder allocates four times on this path: header, file data, working section and final
  // pixels. The last two failures return the result of LogWrite, so it must be nonzero for them to
  // count here.
  EXPECT_GE(failures, 4);
  std::string log = ReadLog();
  // ＤＩＢの作成に失敗しました3 and ２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました
  EXPECT_NE(std::string::npos,
            log.find("\202c\202h\202a\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\2753\r\n"));
  // Only a failure of the final pixel block writes this text, and the working section has to be
  // freed on that path. The decoder's message ends in a bare line feed, but the log is expected to
  // hold a carriage return before it.
  EXPECT_NE(std::string::npos,
            log.find("\202Q\202S\203r\203b\203g\203J\203\211\201[\211\273\202\265\202\275\203O\203\211\203t\203B\203b\203N\202\360\212i\224[\202\267\202\351\203\201\203\202\203\212\227\314\210\346\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\r\n"));
}

}  // namespace
