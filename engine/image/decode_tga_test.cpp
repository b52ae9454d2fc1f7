// TGA decoding: the four orientations, colour maps, run-length packets that
// overshoot, the footer, and the files the decoder refuses.
#include <gtest/gtest.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"

using namespace tesra::testing;
using tesra::image::DecodeTga;

namespace {

// Pixels a..f of a 3 x 2 24-bit picture, top row a b c, as stored bytes.
const std::string A = Bytes({1, 2, 3}), B = Bytes({4, 5, 6}), C = Bytes({7, 8, 9}),
                  D = Bytes({10, 11, 12}), E = Bytes({13, 14, 15}), F = Bytes({16, 17, 18});
// Has to follow the six pixel strings, since such objects are initialised in the order of their
// definitions within a source file.
const std::string kTopDown = A + B + C + D + E + F;

// Descriptor bit 0x20 means that the top row is stored first, and bit 0x10 that rows run from
// right to left. What is not set here, such as the image type and pixel size, comes from the
// layout's defaults.
TgaLayout Plain(int descriptor, const std::string& data) {
  TgaLayout t;
  t.width = 3;
  t.height = 2;
  t.descriptor = descriptor;
  t.data = data;
  return t;
}

TEST(DecodeTga, EveryStoredOrientationAndKindGivesTheSamePicture) {
  struct Case {
    const char* name;
    TgaLayout layout;
  };
  std::vector<Case> cases = {
      {"top-down", Plain(0x20, kTopDown)},
      {"bottom-up", Plain(0x00, D + E + F + A + B + C)},
      {"top-down right to left", Plain(0x30, C + B + A + F + E + D)},
      {"bottom-up right to left", Plain(0x10, F + E + D + C + B + A)},
  };
  {
    TgaLayout t = Plain(0x20, kTopDown);
    t.id = "an ID field of some length";
    cases.push_back({"with an ID field", t});
  }
  {
    TgaLayout t = Plain(0x20, kTopDown);
    // The 26 footer bytes are taken off the data's length, which leaves exactly the 18 bytes the
    // pixels need.
    t.footer = true;
    cases.push_back({"with a 2.0 footer", t});
  }
  {
    // Packets: raw 2 (a b), run 1 (c), raw 3 (d e f).
    TgaLayout t = Plain(0x20, Bytes({1}) + A + B + Bytes({0x80}) + C + Bytes({2}) + D + E + F);
    // A packet header keeps its count less one in the low seven bits; the top bit marks a run.
    t.imageType = 10;
    cases.push_back({"run-length", t});
  }
  {
    // The last packet claims 100 pixels; only the 3 the picture lacks are used.
    TgaLayout t = Plain(0x20, Bytes({2}) + A + B + C + Bytes({0x80 | 99}) + D);
    t.imageType = 10;
    t.width = 3;
    t.height = 2;
    // Decoded here and not in the loop below, since the result is a b c / d d d and not the common
    // picture.
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeTga, BuildTga(t), &image));
    EXPECT_EQ(A + B + C + D + D + D, PixelRows(image));
    ReleaseRasterImage(&image);
  }
  {
    // Run-length data ends at the footer: footer bytes are not pixels.
    TgaLayout t = Plain(0x20, Bytes({5}) + kTopDown);
    t.imageType = 10;
    t.footer = true;
    cases.push_back({"run-length with a footer", t});
  }
  {
    // Colour map from index 2: entries 2..7 are a..f.
    TgaLayout t = Plain(0x20, Bytes({2, 3, 4, 5, 6, 7}));
    t.imageType = 1;
    t.colorMapType = 1;
    // The first entry read lands in slot 2, so index 2 gives pixel a. The output format follows
    // the 24-bit entries, not the 8-bit indexes.
    t.mapFirst = 2;
    t.mapLength = 6;
    t.mapEntryBits = 24;
    t.pixelBits = 8;
    t.colorMap = kTopDown;
    cases.push_back({"colour-mapped", t});
  }
  {
    // 0x82 repeats index 5 three times, 0x80 gives index 2 once, and header 1 copies 3 and 4 as
    // they are. Packets hold indexes, which are looked up only after unpacking.
    TgaLayout t = Plain(0x00, Bytes({0x82, 5}) + Bytes({0x80, 2}) + Bytes({1, 3, 4}));
    t.imageType = 9;
    t.colorMapType = 1;
    t.mapFirst = 0;
    t.mapLength = 6;
    t.mapEntryBits = 24;
    t.pixelBits = 8;
    // Stored bottom-up: indexes 5 5 5 / 2 3 4 → rows (2 3 4), (5 5 5).
    t.colorMap = std::string(6, '\0') + A + B + C + D;  // a..d at entries 2..5
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeTga, BuildTga(t), &image));
    EXPECT_EQ(A + B + C + D + D + D, PixelRows(image));
    ReleaseRasterImage(&image);
  }
  {
    TgaLayout t = Plain(0x20, kTopDown);
    t.colorMapType = 1;
    // Two 16-bit entries take 4 bytes, which the decoder has to seek past; read as pixels, the
    // 0xEE bytes would shift the whole picture.
    t.mapLength = 2;
    t.mapEntryBits = 16;
    t.colorMap = Bytes({0xEE, 0xEE, 0xEE, 0xEE});
    cases.push_back({"true colour with an unused colour map", t});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeTga, BuildTga(c.layout), &image));
    EXPECT_EQ(3, image.width);
    EXPECT_EQ(2, image.height);
    EXPECT_EQ(9, image.pitch);
    EXPECT_EQ(24, image.format.colorBits);
    EXPECT_EQ(kTopDown, PixelRows(image));
    ReleaseRasterImage(&image);
  }
}

TEST(DecodeTga, SixteenAndThirtyTwoBitFormats) {
  TgaLayout t;
  t.width = 2;
  t.pixelBits = 16;
  // Little-endian 0x801F and 0x7C00: full blue with the top bit set, then full red. No mask covers
  // the top bit, yet the bytes come out unchanged.
  t.data = Bytes({0x1F, 0x80, 0x00, 0x7C});
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodeTga, BuildTga(t), &image));
  EXPECT_EQ(2, image.format.bytesPerPixel);
  EXPECT_EQ(0x7C00u, image.format.redMask);
  EXPECT_EQ(0x03E0u, image.format.greenMask);
  EXPECT_EQ(0x001Fu, image.format.blueMask);
  EXPECT_EQ(0u, image.format.alphaMask);
  EXPECT_EQ(4, image.pitch);
  EXPECT_EQ(t.data, PixelRows(image));
  ReleaseRasterImage(&image);

  t.pixelBits = 32;
  t.data = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(0, RunDecoder(DecodeTga, BuildTga(t), &image));
  EXPECT_EQ(0xFF000000u, image.format.alphaMask);
  EXPECT_EQ(8, image.pitch);
  EXPECT_EQ(t.data, PixelRows(image));
  ReleaseRasterImage(&image);
}

TEST(DecodeTga, RefusedFilesGiveMinusOneWithoutLeaks) {
  struct Case {
    const char* name;
    std::string file;
  };
  auto with = [](auto change) {
    TgaLayout t = Plain(0x20, kTopDown);
    change(t);
    return BuildTga(t);
  };
  const std::string good = with([](TgaLayout&) {});
  // Width 8193 is one past the limit per side; 8192 x 8192 keeps to it and is refused at the
  // latest because no data follows. The run-length file that ends first gets past the least-size
  // check, 7 bytes against 4, so it fails while unpacking, with two blocks to free.
  const Case cases[] = {
      {"x origin 5", with([](TgaLayout& t) { t.xOrigin = 5; })},
      {"y origin 1", with([](TgaLayout& t) { t.yOrigin = 1; })},
      {"image type 3 (grey)", with([](TgaLayout& t) { t.imageType = 3; })},
      {"image type 0", with([](TgaLayout& t) { t.imageType = 0; })},
      {"width 0", with([](TgaLayout& t) { t.width = 0; })},
      {"height 0", with([](TgaLayout& t) { t.height = 0; })},
      {"width 8193", with([](TgaLayout& t) { t.width = 8193; })},
      {"8 bits per pixel", with([](TgaLayout& t) { t.pixelBits = 8; })},
      {"15 bits per pixel", with([](TgaLayout& t) { t.pixelBits = 15; })},
      {"colour-mapped with 8-bit entries", with([](TgaLayout& t) {
         t.imageType = 1, t.mapEntryBits = 8, t.mapLength = 6, t.pixelBits = 8;
       })},
      {"pixels cut short", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 18)},
      {"header cut", good.substr(0, 17)},
      {"colour map cut", with([](TgaLayout& t) {
         // The map promises 200 entries of 3 bytes that the file does not hold, so reading fails
         // with the colour table already allocated.
         t.imageType = 1, t.colorMapType = 1, t.mapLength = 200, t.mapEntryBits = 24;
         t.pixelBits = 8, t.data.clear();
       })},
      {"run-length data ends first",
       with([](TgaLayout& t) { t.imageType = 10, t.data = Bytes({5}) + A + B; })},
      {"run-length packet cut", with([](TgaLayout& t) {
         // These 2 bytes are fewer than the 4 that a packet with one 24-bit value needs, so the
         // file is refused before memory is taken for pixels.
         t.imageType = 10, t.data = Bytes({0x85, 1});
       })},
      {"largest size, no data",
       with([](TgaLayout& t) { t.width = 8192, t.height = 8192, t.data.clear(); })},
  };
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodeTga, c.file, &image));
    EXPECT_EQ(nullptr, image.pixels);
    // Compared after each case, as the error paths differ in what they have to free.
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

}  // namespace
