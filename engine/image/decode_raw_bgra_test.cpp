// The engine's raw BGRA pictures: both channel depths and the headers that
// are refused.
#include <gtest/gtest.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"

using namespace tesra::testing;
using tesra::image::DecodeRawBgra;

namespace {

TEST(DecodeRawBgra, EightAndSixteenBitChannelsGiveA8R8G8B8) {
  RasterImage image;
  std::string eight = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_EQ(0, RunDecoder(DecodeRawBgra, BuildRawBgra(0x08080808, 3, 1, eight), &image));
  EXPECT_EQ(3, image.width);
  EXPECT_EQ(1, image.height);
  EXPECT_EQ(12, image.pitch);
  EXPECT_EQ(0xFF000000u, image.format.alphaMask);
  EXPECT_EQ(0x00FF0000u, image.format.redMask);
  EXPECT_EQ(eight, PixelRows(image));
  ReleaseRasterImage(&image);

  // Little-endian 16-bit channels: only the high bytes are kept.
  std::string sixteen = Bytes({0x01, 0xA0, 0x02, 0xB0, 0x03, 0xC0, 0x04, 0xD0, 0xFF, 0x11, 0xFF,
                               0x22, 0xFF, 0x33, 0xFF, 0x44});
  // Two rows of one pixel: 8 stored bytes per row become 4. In the second row the low byte 0xFF
  // would lift 0x11 to 0x12 if the decoder rounded instead of dropping it.
  ASSERT_EQ(0, RunDecoder(DecodeRawBgra, BuildRawBgra(0x10101010, 1, 2, sixteen), &image));
  EXPECT_EQ(4, image.pitch);
  EXPECT_EQ(Bytes({0xA0, 0xB0, 0xC0, 0xD0, 0x11, 0x22, 0x33, 0x44}), PixelRows(image));
  ReleaseRasterImage(&image);
}

TEST(DecodeRawBgra, RefusedHeadersGiveMinusOneWithoutLeaks) {
  // Enough for one pixel with 8-bit channels, so exactly half of what the two cut-short cases
  // declare.
  std::string four(4, '\x7F');
  struct Case {
    const char* name;
    std::string file;
  };
  // 65536 x 65536 is 2^32, which a 32-bit product would turn into 0, a picture that needs no data;
  // the decoder computes its sizes in 64 bits.
  const Case cases[] = {
      {"wrong magic", "ARGB" + BuildRawBgra(0x08080808, 1, 1, four).substr(4)},
      {"channel depth code 0x08080800", BuildRawBgra(0x08080800, 1, 1, four)},
      {"width 0", BuildRawBgra(0x08080808, 0, 1, four)},
      {"negative height", BuildRawBgra(0x08080808, 1, -1, four)},
      {"width 2^31 - 1", BuildRawBgra(0x08080808, INT32_MAX, 1, four)},
      {"width x height overflows 32 bits", BuildRawBgra(0x08080808, 65536, 65536, four)},
      {"pixels cut short", BuildRawBgra(0x08080808, 2, 1, four)},
      {"16-bit pixels cut short", BuildRawBgra(0x10101010, 1, 1, four)},
      {"header cut", std::string("BGRA\x08\x08\x08\x08", 8)},
  };
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodeRawBgra, c.file, &image));
    // The decoder fills in the image only after all pixels are read, so a refused file leaves it
    // untouched. The stored size is compared with the bytes left before a pixel block is taken.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

}  // namespace
