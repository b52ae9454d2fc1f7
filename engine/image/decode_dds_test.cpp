// DDS decoding: DXT blocks kept compressed with their mip-map levels, plain
// layouts from masks or format codes, and the headers that are refused.
#include <gtest/gtest.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"

using namespace tesra::testing;
using tesra::image::DecodeDds;

namespace {

// The tests describe a file in a DdsLayout, turn it into bytes with BuildDds and run DecodeDds on
// it alone, outside the decoder chain. Accepted files are checked field by field and then byte by
// byte against the data that went in, which works because the decoder copies pixels without
// converting them. Tests that decode successfully release the image themselves. The refusal test
// instead compares the live block count with a baseline taken before its loop.
constexpr uint32_t kMipMapFlags = 0x1007 | 0x20000;
// Holds both surface bits the decoder asks for, 0x400000 and 0x8; with either one absent it
// ignores the level count.
constexpr uint32_t kMipMapCaps = 0x1000 | 0x400000 | 0x8;

// Gives 1, 8, 15 and so on. As 7 is odd, no value repeats within 256 bytes, so data copied from a
// wrong offset shows up in the comparison.
std::string Counting(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 7 + 1));
  return s;
}

// Covers block rounding and the rules for how many levels are kept. The level count expected here
// leaves out the top level, so a header count of 4 becomes 3.
TEST(DecodeDds, CompressedFilesKeepTheirBlocksAndLevels) {
  struct Case {
    const char* name;
    DdsLayout layout;
    uint32_t compression;
    int colorBits;
    int mipmapCount;
    size_t bytes;
  };
  std::vector<Case> cases;
  {
    DdsLayout d;
    d.data = Counting(8);
    cases.push_back({"DXT1 4 x 4", d, 1, 4, 0, 8});
  }
  {
    DdsLayout d;
    d.fourCC = "DXT5";
    d.width = 8;
    d.height = 8;
    d.flags = kMipMapFlags;
    d.caps = kMipMapCaps;
    d.mipMaps = 4;  // 8x8, 4x4, 2x2, 1x1
    // The top level is four 16-byte blocks. The 4 x 4, 2 x 2 and 1 x 1 levels take one whole block
    // apiece, which makes 112 bytes.
    d.data = Counting(64 + 16 + 16 + 16);
    cases.push_back({"DXT5 8 x 8 with its three smaller levels", d, 5, 8, 3, 112});
  }
  {
    DdsLayout d;
    d.fourCC = "DXT3";
    d.width = 8;
    d.height = 8;
    d.flags = kMipMapFlags;
    d.caps = 0x1000 | 0x400000;  // not a complex surface: levels not kept
    d.mipMaps = 4;
    // The 48 bytes of smaller levels are in the file but not read: without the complex bit the
    // decoder stops after the top level's 64.
    d.data = Counting(64 + 48);
    cases.push_back({"DXT3 levels without the complex flag", d, 3, 8, 0, 64});
  }
  {
    DdsLayout d;
    d.width = 2;
    d.height = 6;  // whole blocks: 1 x 2 of them
    d.data = Counting(16);
    cases.push_back({"DXT1 smaller than a block", d, 1, 4, 0, 16});
  }
  {
    DdsLayout d;
    d.fourCC = "DXT1";
    d.width = 4;
    d.height = 4;
    d.flags = kMipMapFlags;
    d.caps = kMipMapCaps;
    d.mipMaps = 40;  // more levels than halving allows: cut to 4x4 -> 2x2 -> 1x1
    // Three levels of one 8-byte block each.
    d.data = Counting(24);
    cases.push_back({"mip-map count beyond 1 x 1", d, 1, 4, 2, 24});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeDds, BuildDds(c.layout), &image));
    EXPECT_EQ(c.layout.width, image.width);
    EXPECT_EQ(c.layout.height, image.height);
    EXPECT_EQ(c.compression, image.format.compression);
    EXPECT_EQ(c.colorBits, image.format.colorBits);
    // Compressed pictures carry the masks of the ARGB8 format, although the memory holds blocks
    // and not 32-bit pixels.
    EXPECT_EQ(0xFF000000u, image.format.alphaMask);
    // Blocks have no row pitch, so the field stays 0.
    EXPECT_EQ(0, image.pitch);
    EXPECT_EQ(c.mipmapCount, image.mipmapCount);
    // Compares the expected size and not the whole payload, because the DXT3 case supplies more
    // data than the decoder keeps.
    EXPECT_EQ(0, std::memcmp(image.pixels, c.layout.data.data(), c.bytes));
    ReleaseRasterImage(&image);
  }
}

// Checks both ways to a plain layout: masks written in the header, and a format code looked up in
// the decoder's table.
TEST(DecodeDds, PlainLayoutsFromMasksAndFormatCodes) {
  struct Case {
    const char* name;
    DdsLayout layout;
    int bits;
    uint32_t red, green, blue, alpha;
    int pitch;
  };
  std::vector<Case> cases;
  // A width of 3 makes row sizes such as 6 and 9 bytes, so a pitch rounded up to a multiple of 4
  // would be noticed.
  auto plain = [](uint32_t pixelFlags, uint32_t bits, std::string fourCC, uint32_t code) {
    DdsLayout d;
    d.pixelFlags = pixelFlags;
    d.bits = bits;
    d.fourCC = fourCC;
    d.fourCCValue = code;
    d.width = 3;
    d.height = 2;
    return d;
  };
  {
    // Flags 0x41 hold another bit beside the RGB bit 0x40. That is accepted, since RGB is a bit
    // test, unlike the exact match format codes need.
    DdsLayout d = plain(0x41, 32, "", 0);
    d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF, d.masks[3] = 0xFF000000;
    d.data = Counting(3 * 4 * 2);
    cases.push_back({"RGB masks, A8R8G8B8", d, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 12});
  }
  {
    DdsLayout d = plain(0x40, 16, "", 0);
    d.masks[0] = 0xF800, d.masks[1] = 0x07E0, d.masks[2] = 0x1F;
    d.flags |= 0x8;
    // A row needs 3 x 2 = 6 bytes; with a pitch of 8 the two rows take 16, padding included.
    d.pitch = 8;  // the header's pitch, wider than the row
    d.data = Counting(16);
    cases.push_back({"RGB masks with a header pitch", d, 16, 0xF800, 0x07E0, 0x1F, 0, 8});
  }
  {
    DdsLayout d = plain(0x4, 0, "", 23);
    d.data = Counting(12);
    cases.push_back({"format code 23, R5G6B5", d, 16, 0xF800, 0x07E0, 0x1F, 0, 6});
  }
  {
    DdsLayout d = plain(0x4, 0, "", 35);
    d.data = Counting(24);
    cases.push_back({"format code 35, A2R10G10B10", d, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, 12});
  }
  {
    // Three pixels of 3 bytes give a pitch of 9, with no padding added.
    DdsLayout d = plain(0x4, 0, "", 20);
    d.data = Counting(18);
    cases.push_back({"format code 20, 24 bits", d, 24, 0xFF0000, 0xFF00, 0xFF, 0, 9});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeDds, BuildDds(c.layout), &image));
    EXPECT_EQ(0u, image.format.compression);
    EXPECT_EQ(c.bits, image.format.colorBits);
    EXPECT_EQ(c.red, image.format.redMask);
    EXPECT_EQ(c.green, image.format.greenMask);
    EXPECT_EQ(c.blue, image.format.blueMask);
    EXPECT_EQ(c.alpha, image.format.alphaMask);
    EXPECT_EQ(c.pitch, image.pitch);
    EXPECT_EQ(0, std::memcmp(image.pixels, c.layout.data.data(), c.layout.data.size()));
    ReleaseRasterImage(&image);
  }
}

// Goes past the masks to the colours read back. The first three bytes fill one channel's mask each
// and the last fills them all, so full red, green, blue and white must come out.
TEST(DecodeDds, EightBitChannelLayoutsKeepTheirChannels) {
  DdsLayout d;
  d.pixelFlags = 0x4;
  d.fourCC = "";
  d.fourCCValue = 27;  // R3G3B2
  d.width = 4;
  d.height = 1;
  d.data = Bytes({0xE0, 0x1C, 0x03, 0xFF});
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodeDds, BuildDds(d), &image));
  EXPECT_EQ(1, image.format.bytesPerPixel);
  EXPECT_EQ(0xE0u, image.format.redMask);
  EXPECT_EQ(0x03u, image.format.blueMask);
  const uint32_t expected[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int x = 0; x < 4; ++x) {
    int r, g, b, a;
    ASSERT_EQ(0, GetRasterPixel(&image, x, 0, &r, &g, &b, &a));
    // Packs the channels as 0xRRGGBB for one comparison; alpha is read but not compared.
    EXPECT_EQ(expected[x], static_cast<uint32_t>(r << 16 | g << 8 | b)) << x;
  }
  ReleaseRasterImage(&image);
}

// Most cases spoil one property of a file that is otherwise valid, so a refusal points to that
// property.
TEST(DecodeDds, RefusedHeadersGiveMinusOneWithoutLeaks) {
  DdsLayout good;
  good.data = Counting(8);
  struct Case {
    const char* name;
    std::string file;
  };
  // Works on a copy, so changes do not pile up from case to case.
  auto with = [&](auto change) {
    DdsLayout d = good;
    change(d);
    return BuildDds(d);
  };
  const std::string goodFile = BuildDds(good);
  // The cut at 100 bytes falls inside the 128 bytes of magic and header, while the cut by one byte
  // leaves the header whole and only the blocks short.
  const Case cases[] = {
      {"not DDS", "DDT" + goodFile.substr(3)},
      {"header cut", goodFile.substr(0, 100)},
      {"blocks cut", goodFile.substr(0, goodFile.size() - 1)},
      {"unknown FourCC", with([](DdsLayout& d) { d.fourCC = "ATI2"; })},
      {"DXT6", with([](DdsLayout& d) { d.fourCC = "DXT6"; })},
      {"format code with other flags",
       with([](DdsLayout& d) { d.fourCC = "", d.fourCCValue = 23, d.pixelFlags = 0x5; })},
      {"format code not in the table", with([](DdsLayout& d) { d.fourCC = "", d.fourCCValue = 28; })},
      {"neither FourCC nor RGB", with([](DdsLayout& d) { d.pixelFlags = 0x2; })},
      {"RGB with 12 bits", with([](DdsLayout& d) { d.pixelFlags = 0x40, d.bits = 12; })},
      {"RGB mask beyond the pixel",
       with([](DdsLayout& d) { d.pixelFlags = 0x40, d.bits = 16, d.masks[0] = 0xFF0000; })},
      {"header pitch shorter than a row", with([](DdsLayout& d) {
         // A pitch of 4 has room for a single 32-bit pixel. The 64 bytes of data are there so that
         // the pitch, not missing data, is what gets refused.
         d.pixelFlags = 0x40, d.bits = 32, d.masks[0] = 0xFF0000, d.flags |= 0x8, d.pitch = 4;
         d.data = Counting(64);
       })},
      {"width 0", with([](DdsLayout& d) { d.width = 0; })},
      {"negative height", with([](DdsLayout& d) { d.height = -4; })},
      {"width 2^31 - 1", with([](DdsLayout& d) { d.width = INT32_MAX; })},
      {"32768 x 32768 32-bit, past the memory limit", with([](DdsLayout& d) {
         // 32768 x 32768 pixels of 4 bytes come to 2^32 bytes, a product that would wrap to 0 in
         // 32 bits.
         d.pixelFlags = 0x40, d.bits = 32, d.masks[0] = 0xFF0000, d.width = 32768, d.height = 32768;
       })},
      {"large claim, no data", with([](DdsLayout& d) { d.width = 8192, d.height = 8192; })},
  };
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodeDds, c.file, &image));
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

}  // namespace
