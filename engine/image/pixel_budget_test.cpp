// The pixel budget: every decoder refuses a picture over it with -1 and a
// log line before it takes pixel memory, the game can move it, and a file
// that only claims a huge size costs next to nothing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"
#include "tests/support/log_reader.h"

using namespace tesra::testing;

namespace {

const std::string kOverBudget = "\211\346\221\234\202\252\221\345\202\253\202\267\202\254\202\334\202\267";  // 画像が大きすぎます

const std::string kBadBudget = "\211\346\221f\220\224\202\314\217\343\214\300\202\252\220\263\202\265\202\255\202\240\202\350\202\334\202\271\202\361";  // 画素数の上限が正しくありません

// What decoding took: the peak of tracked memory above what was live before,
// and whether a block was left behind.
struct DecodeCost {
  int result;
  uint64_t peakBytes;
  bool leftBlocks;
  bool logged;
};

DecodeCost Decode(DecoderFunction decode, const std::string& file) {
  OpenTestLog();
  uint32_t blocks = tesra::core::LiveBlockCount();
  uint32_t base = tesra::core::LiveBlockTotalSize();
  tesra::core::ResetPeakBlockTotalSize();
  RasterImage image;
  int result = RunDecoder(decode, file, &image);
  DecodeCost cost{result, tesra::core::PeakBlockTotalSize() - base, false, false};
  if (result == 0) ReleaseRasterImage(&image);
  cost.leftBlocks = tesra::core::LiveBlockCount() != blocks;
  cost.logged = ReadLog().find(kOverBudget) != std::string::npos;
  return cost;
}

// A small JPEG whose frame header is rewritten to claim another size.
std::string JpegClaiming(int width, int height) {
  JpegLayout j;
  j.samples = std::string(8 * 8 * 3, '\x40');
  std::string f = BuildJpeg(j);
  size_t sof = f.find("\xFF\xC0");
  f[sof + 5] = static_cast<char>(height >> 8);
  f[sof + 6] = static_cast<char>(height);
  f[sof + 7] = static_cast<char>(width >> 8);
  f[sof + 8] = static_cast<char>(width);
  return f;
}

// A 32-bit TGA header claiming width x height with only a few bytes after it.
std::string TgaClaiming(int width, int height, int imageType) {
  TgaLayout t;
  t.width = width;
  t.height = height;
  t.pixelBits = 32;
  t.imageType = imageType;
  t.data = std::string(64, '\x7F');
  return BuildTga(t);
}

TEST(PixelBudget, FilesClaimingHugePicturesAreRefusedBeforeAnyPixelMemory) {
  EXPECT_EQ(GetImagePixelBudget(), int64_t{8192} * 8192);
  struct Case {
    const char* name;
    DecoderFunction decode;
    std::string file;
    bool overBudget;  // refused by the budget (else: the data cannot exist)
  };
  const Case cases[] = {
      {"JPEG 9216 x 9216", tesra::image::DecodeJpeg, JpegClaiming(9216, 9216), true},
      {"JPEG 30000 x 4000", tesra::image::DecodeJpeg, JpegClaiming(30000, 4000), true},
      {"TGA 8192 x 8192 plain", tesra::image::DecodeTga, TgaClaiming(8192, 8192, 2), false},
      {"TGA 8192 x 8192 run-length", tesra::image::DecodeTga, TgaClaiming(8192, 8192, 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 1000u);
    DecodeCost cost = Decode(c.decode, c.file);
    EXPECT_EQ(cost.result, -1);
    EXPECT_FALSE(cost.leftBlocks);
    // The decoders' own records only, never a picture's worth.
    EXPECT_LT(cost.peakBytes, 64u * 1024);
    EXPECT_EQ(cost.logged, c.overBudget);
  }
}

TEST(PixelBudget, EveryDecoderRefusesPicturesOverTheBudgetTheGameSet) {
  ASSERT_EQ(SetImagePixelBudget(400 * 300), 0);
  EXPECT_EQ(GetImagePixelBudget(), 400 * 300);
  // Each builder makes a complete, valid picture of the size asked for.
  struct Builder {
    const char* name;
    DecoderFunction decode;
    std::function<std::string(int, int)> build;
  };
  const Builder builders[] = {
      {"BMP", tesra::image::DecodeBmp,
       [](int w, int h) {
         BmpLayout b;
         b.width = w;
         b.height = h;
         b.data = std::string(static_cast<size_t>((w * 3 + 3) & ~3) * h, '\x20');
         return BuildBmp(b);
       }},
      {"JPEG", tesra::image::DecodeJpeg,
       [](int w, int h) {
         JpegLayout j;
         j.width = w;
         j.height = h;
         j.samples = std::string(static_cast<size_t>(w) * h * 3, '\x20');
         return BuildJpeg(j);
       }},
      {"PNG", tesra::image::DecodePng,
       [](int w, int h) {
         PngLayout p;
         p.width = w;
         p.height = h;
         p.rows = std::string(static_cast<size_t>(w) * h * 3, '\x20');
         return BuildPng(p);
       }},
      {"raw BGRA", tesra::image::DecodeRawBgra,
       [](int w, int h) {
         return BuildRawBgra(0x08080808, w, h, std::string(static_cast<size_t>(w) * h * 4, '\x20'));
       }},
      {"TGA", tesra::image::DecodeTga,
       [](int w, int h) {
         TgaLayout t;
         t.width = w;
         t.height = h;
         t.data = std::string(static_cast<size_t>(w) * h * 3, '\x20');
         return BuildTga(t);
       }},
      {"DDS", tesra::image::DecodeDds,
       [](int w, int h) {
         DdsLayout d;
         d.width = w;
         d.height = h;
         d.data = std::string(static_cast<size_t>(w / 4) * (h / 4) * 8, '\x20');
         return BuildDds(d);
       }},
  };
  for (const Builder& b : builders) {
    SCOPED_TRACE(b.name);
    DecodeCost within = Decode(b.decode, b.build(400, 280));
    EXPECT_EQ(within.result, 0);
    EXPECT_FALSE(within.logged);
    EXPECT_GE(within.peakBytes, 400u * 280 / 2);  // DXT1 keeps half a byte a pixel
    DecodeCost over = Decode(b.decode, b.build(440, 280));
    EXPECT_EQ(over.result, -1);
    EXPECT_TRUE(over.logged);
    EXPECT_FALSE(over.leftBlocks);
    EXPECT_LT(over.peakBytes, 16u * 1024);  // the decoder's own records at most
  }
}

TEST(PixelBudget, OnlyBudgetsFromOnePixelToTheLargestSideSquaredAreTaken) {
  int64_t before = GetImagePixelBudget();
  OpenTestLog();
  EXPECT_EQ(SetImagePixelBudget(0), -1);
  EXPECT_EQ(SetImagePixelBudget(-5), -1);
  EXPECT_EQ(SetImagePixelBudget(int64_t{32768} * 32768 + 1), -1);
  EXPECT_EQ(GetImagePixelBudget(), before);
  std::string log = ReadLog();
  size_t refusals = 0;
  for (size_t at = log.find(kBadBudget); at != std::string::npos; at = log.find(kBadBudget, at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 3u);
  EXPECT_EQ(SetImagePixelBudget(int64_t{32768} * 32768), 0);
  EXPECT_EQ(GetImagePixelBudget(), int64_t{32768} * 32768);
  EXPECT_EQ(SetImagePixelBudget(1), 0);
  EXPECT_EQ(GetImagePixelBudget(), 1);
  EXPECT_EQ(SetImagePixelBudget(before), 0);
}

}  // namespace
