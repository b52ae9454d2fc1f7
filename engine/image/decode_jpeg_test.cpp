// JPEG decoding through libjpeg: grey and colour pictures come back close to
// what was encoded, a cut-off file still finishes, and library errors leave
// only the decoder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"

using namespace tesra::testing;
using tesra::image::DecodeJpeg;

namespace {

// A 16 x 16 picture of four flat quadrants: red, green, blue and a grey.
JpegLayout Quadrants() {
  JpegLayout j;
  j.width = 16;
  j.height = 16;
  j.components = 3;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Numbers the quadrants row by row: x = 3, y = 10 gives 1 * 2 + 0 = 2, the blue one. The
      // borders fall on multiples of 8, the size of a JPEG block, so each block is flat and loses
      // little in coding.
      int q = (y / 8) * 2 + x / 8;
      const int colours[4][3] = {{220, 20, 20}, {20, 220, 20}, {20, 20, 220}, {128, 128, 128}};
      j.samples += Bytes({colours[q][0], colours[q][1], colours[q][2]});
    }
  }
  return j;
}

// JPEG is lossy, so the test looks for the largest error of any channel instead of equal bytes.
TEST(DecodeJpeg, ColourAndGreyPicturesDecodeCloseToTheirSamples) {
  struct Case {
    const char* name;
    JpegLayout layout;
  };
  std::vector<Case> cases;
  cases.push_back({"colour", Quadrants()});
  {
    JpegLayout j = Quadrants();
    j.progressive = true;
    cases.push_back({"progressive colour", j});
  }
  {
    JpegLayout j;
    j.width = 24;
    j.height = 8;
    j.components = 1;
    for (int y = 0; y < 8; ++y) {
      // Three flat bands of 8 pixels, again in step with the blocks.
      for (int x = 0; x < 24; ++x) j.samples += Bytes({x < 8 ? 30 : x < 16 ? 140 : 240});
    }
    cases.push_back({"grey", j});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    ASSERT_EQ(0, RunDecoder(DecodeJpeg, BuildJpeg(c.layout), &image));
    EXPECT_EQ(c.layout.width, image.width);
    EXPECT_EQ(c.layout.height, image.height);
    // Rows are packed without padding, so the pitch is exactly width times components.
    EXPECT_EQ(c.layout.width * c.layout.components, image.pitch);
    EXPECT_EQ(c.layout.components, image.format.bytesPerPixel);
    if (c.layout.components == 1) {
      EXPECT_EQ(200, image.format.palette[200].red);  // grey ramp
    }
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* px = PixelAt(image, x, y);
        // The input samples are packed the same way, but are addressed here by the layout's own
        // size, not by the decoded image's pitch.
        const uint8_t* in = reinterpret_cast<const uint8_t*>(c.layout.samples.data()) +
                            (y * c.layout.width + x) * c.layout.components;
        for (int k = 0; k < c.layout.components; ++k) {
          // Stored blue, green, red; the samples are red, green, blue.
          int stored = c.layout.components == 3 ? px[2 - k] : px[0];
          worst = std::max(worst, std::abs(stored - in[k]));
        }
      }
    }
    EXPECT_LE(worst, 6);
    ReleaseRasterImage(&image);
  }
}

// When the stream runs dry, the decoder's source hands libjpeg an end-of-image marker, and the
// library completes the picture from what it has.
TEST(DecodeJpeg, CutOffFileFinishesWithAnEndOfImageOfItsOwn) {
  JpegLayout j = Quadrants();
  j.width = 64;
  j.height = 64;
  j.samples.clear();
  // The colours change from pixel to pixel, so the scan data is long and a cut at two thirds falls
  // well inside it.
  for (int i = 0; i < 64 * 64; ++i) j.samples += Bytes({i & 0xFF, (i >> 4) & 0xFF, 90});
  std::string file = BuildJpeg(j);
  RasterImage image;
  ASSERT_EQ(0, RunDecoder(DecodeJpeg, file.substr(0, file.size() * 2 / 3), &image));
  EXPECT_EQ(64, image.width);
  EXPECT_EQ(64, image.height);
  ASSERT_NE(nullptr, image.pixels);
  // The top rows were in the file: they match the full decode.
  RasterImage full;
  ASSERT_EQ(0, RunDecoder(DecodeJpeg, file, &full));
  // Compares the first eight rows only, 64 x 3 x 8 = 1536 bytes; rows after the cut are expected
  // to differ.
  EXPECT_EQ(0, std::memcmp(full.pixels, image.pixels, static_cast<size_t>(full.pitch) * 8));
  ReleaseRasterImage(&image);
  ReleaseRasterImage(&full);
}

// Covers errors raised inside libjpeg as well as the decoder's own checks. Both leave through the
// same jump, which frees the working records and clears the image.
TEST(DecodeJpeg, DamagedAndUnsupportedFilesGiveMinusOneWithoutLeaks) {
  std::string good = BuildJpeg(Quadrants());
  JpegLayout cmyk;
  cmyk.width = 8;
  cmyk.height = 8;
  cmyk.components = 4;
  cmyk.samples = std::string(8 * 8 * 4, '\x10');
  // Patches the size in the baseline frame header. After the FF C0 marker come two length bytes
  // and the precision, so height is at +5 and width at +7, high byte first. A progressive file has
  // another marker and would not be found.
  auto withSize = [&](int width, int height) {
    std::string f = good;
    size_t sof = f.find("\xFF\xC0");
    f[sof + 5] = static_cast<char>(height >> 8);
    f[sof + 6] = static_cast<char>(height);
    f[sof + 7] = static_cast<char>(width >> 8);
    f[sof + 8] = static_cast<char>(width);
    return f;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // In the tables-only case the start marker is followed directly by the end marker, so the
  // library finds no picture. A side of 65000 still fits libjpeg's own limit of 65500, which
  // leaves the refusal to the decoder's size checks.
  const Case cases[] = {
      {"empty", ""},
      {"start of image only", good.substr(0, 2)},
      {"cut inside the header", good.substr(0, 100)},
      {"not a JPEG", "\xFF\xD9" + good.substr(2)},
      {"tables only", "\xFF\xD8\xFF\xD9"},
      {"CMYK", BuildJpeg(cmyk)},
      {"width 0", withSize(0, 16)},
      {"larger than the limits", withSize(65000, 65000)},
  };
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image;
    EXPECT_EQ(-1, RunDecoder(DecodeJpeg, c.file, &image));
    // The pixel pointer must be null after a refusal, so a caller cannot release or read memory
    // that is already gone.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(before, tesra::core::LiveBlockCount());
  }
}

}  // namespace
