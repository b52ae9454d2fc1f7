// The decoder chain: its fixed order, the zeroed record when nothing
// accepts, and the robustness sweep over every format (every truncation,
// seeded random damage, every allocation failing in turn).
#include <gtest/gtest.h>

#include <random>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"

using namespace tesra::testing;
using namespace tesra::image;

namespace {

// A file that is a 2 x 2 24-bit BMP and, read as a TGA, a 1 x 2 true-colour
// picture: the TGA header fields fall on BMP fields the BMP decoder skips.
std::string BmpThatIsAlsoATga() {
  std::string s = "BM";
  Put32(s, 2);           // file size; as TGA: image type 2, no colour map
  Put32(s, 0);           // reserved; as TGA: x origin 0
  Put32(s, 0x00010000);  // pixel data offset; as TGA: y origin 0, width 1
  // Stored low byte first as 02 00 18 20: height 2, then 0x18 = 24 bits, then 0x20 for top-down
  // rows.
  Put32(s, 0x20180002);  // header size; as TGA: height 2, 24 bits, top-down
  Put32(s, 2);           // width
  Put32(s, 2);           // height
  Put16(s, 1);
  Put16(s, 24);
  Put32(s, 0);
  // Fills up to 0x10000, the pixel offset written in the header above, so the BMP rows start
  // exactly there.
  s.resize(0x10000, '\0');
  // Two rows of 6 bytes, each padded to 8. BMP stores the bottom row first, so the row beginning
  // with 7 is the top of the picture.
  s += Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  return s;
}

// The order only shows on a file that two decoders accept. The widths tell them apart: 1 when read
// as TGA, 2 when read as BMP.
TEST(DecodeImageStream, TriesTheDecodersInTheirFixedOrder) {
  std::string file = BmpThatIsAlsoATga();
  RasterImage asTga;
  ASSERT_EQ(0, RunDecoder(DecodeTga, file, &asTga));  // the TGA decoder would take it
  EXPECT_EQ(1, asTga.width);
  ReleaseRasterImage(&asTga);

  RasterImage image;
  ASSERT_EQ(0, RunChain(file, &image));
  EXPECT_EQ(2, image.width);  // but the BMP decoder comes first
  EXPECT_EQ(8, image.pitch);
  EXPECT_EQ(Bytes({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}), PixelRows(image));
  ReleaseRasterImage(&image);
}

// The inputs are an empty stream, plain text, a run of 0xFF bytes, and 18 zero bytes, which is the
// length of a TGA header whose image type is 0.
TEST(DecodeImageStream, DataNoDecoderAcceptsLeavesTheRecordZeroed) {
  const std::string inputs[] = {"", "hello, not a picture", std::string(300, '\xFF'),
                                std::string(18, '\0')};
  RasterImage zero;
  // Cleared with memset so that padding bytes are zero too, since the whole records are compared
  // with memcmp.
  std::memset(&zero, 0, sizeof zero);
  for (const std::string& input : inputs) {
    RasterImage image;
    // Starts from a non-zero pattern, so a zeroed record afterwards proves that the chain cleared
    // it.
    std::memset(&image, 0xAB, sizeof image);
    EXPECT_EQ(-1, RunChain(input, &image));
    EXPECT_EQ(0, std::memcmp(&zero, &image, sizeof image));
  }
}

// Pairs a valid file with the decoder meant for it, so tests can call that decoder directly as
// well as through the chain.
struct Fixture {
  const char* name;
  std::string file;
  DecoderFunction decoder;
  bool truncationAlwaysFails;  // a cut-off JPEG still finishes by design
};

// Shared by the four tests below. The files are kept tiny because the truncation test decodes them
// at every shorter length.
std::vector<Fixture> OneOfEachFormat() {
  std::vector<Fixture> f;
  {
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    // A row of 3 pixels is 9 bytes, padded to 12; two rows make 24.
    s.data = std::string(24, '\x21');
    f.push_back({"BMP 24-bit", BuildBmp(s), DecodeBmp, true});
    // The same layout is reused, so size and palette carry over and each case must set its own
    // bits, compression and data.
    s.bits = 8;
    s.compression = 1;
    s.palette = {0x112233, 0x445566};
    // Covers a run of two, a literal stretch of three with its pad byte, a move and the end mark.
    s.data = Bytes({2, 1, 0, 3, 1, 0, 0, 0, 0, 2, 4, 1, 0, 1});
    f.push_back({"BMP RLE8", BuildBmp(s), DecodeBmp, true});
    s.bits = 4;
    s.compression = 2;
    // The run of three alternates the two nibbles of 0x12, giving 1, 2, 1. After the end of the
    // line come the literals 4, 5, 6.
    s.data = Bytes({3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1});
    f.push_back({"BMP RLE4", BuildBmp(s), DecodeBmp, true});
    s.bits = 1;
    s.compression = 0;
    // The top bits hold the pixels: 0xA0 is 1, 0, 1 and 0x40 is 0, 1, 0. Rows are padded to 4
    // bytes.
    s.data = Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0});
    f.push_back({"BMP 1-bit", BuildBmp(s), DecodeBmp, true});
  }
  {
    PngLayout p;
    p.width = 3;
    p.height = 2;
    p.bitDepth = 4;
    p.colorType = PNG_COLOR_TYPE_PALETTE;
    p.palette = {{1, 2, 3}, {4, 5, 6}};
    // One alpha value for two colours; PNG treats palette entries beyond the list as opaque.
    p.paletteAlpha = {9};
    // Two pixels to a byte, so a row of three takes two bytes and its last nibble is filler.
    p.rows = Bytes({0x01, 0x00, 0x10, 0x10});
    f.push_back({"PNG palette with tRNS", BuildPng(p), DecodePng, true});
    PngLayout q;
    q.width = 2;
    q.height = 2;
    q.colorType = PNG_COLOR_TYPE_RGBA;
    q.rows = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    f.push_back({"PNG RGBA", BuildPng(q), DecodePng, true});
  }
  {
    JpegLayout j;
    j.width = 8;
    j.height = 8;
    j.components = 3;
    for (int i = 0; i < 64; ++i) j.samples += Bytes({i * 4, 255 - i * 4, 128});
    j.quality = 75;
    f.push_back({"JPEG", BuildJpeg(j), DecodeJpeg, false});
  }
  f.push_back({"raw BGRA", BuildRawBgra(0x08080808, 2, 1, Bytes({1, 2, 3, 4, 5, 6, 7, 8})),
               DecodeRawBgra, true});
  {
    TgaLayout t;
    t.width = 3;
    t.height = 2;
    t.imageType = 9;
    t.colorMapType = 1;
    t.mapLength = 3;
    t.mapEntryBits = 24;
    t.pixelBits = 8;
    t.colorMap = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // A run of three with index 1, two literal indices 0 and 2, then a run of one: 3 + 2 + 1 fills
    // the 3 x 2 picture.
    t.data = Bytes({0x82, 1, 1, 0, 2, 0x80, 1});
    f.push_back({"TGA run-length colour-mapped", BuildTga(t), DecodeTga, true});
  }
  {
    DdsLayout d;
    d.fourCC = "DXT5";
    d.width = 8;
    d.height = 4;
    d.flags |= 0x20000;
    d.caps |= 0x400008;
    d.mipMaps = 2;
    // The 8 x 4 top level is two 16-byte blocks; the 4 x 2 level still takes a whole one.
    d.data = std::string(32 + 16, '\x33');
    f.push_back({"DDS DXT5 with a level", BuildDds(d), DecodeDds, true});
  }
  return f;
}

// Shows that no earlier decoder in the chain claims a file meant for a later one.
TEST(DecodeImageStream, EveryFormatDecodesThroughTheChain) {
  for (const Fixture& f : OneOfEachFormat()) {
    SCOPED_TRACE(f.name);
    RasterImage viaChain, direct;
    ASSERT_EQ(0, RunChain(f.file, &viaChain));
    ASSERT_EQ(0, RunDecoder(f.decoder, f.file, &direct));
    EXPECT_EQ(direct.width, viaChain.width);
    EXPECT_EQ(direct.pitch, viaChain.pitch);
    EXPECT_EQ(0, std::memcmp(&direct.format, &viaChain.format, sizeof direct.format));
    // A compressed picture has pitch 0 and so no rows to compare.
    if (direct.pitch > 0) {
      EXPECT_EQ(PixelRows(direct), PixelRows(viaChain));
    }
    ReleaseRasterImage(&viaChain);
    ReleaseRasterImage(&direct);
  }
}

// An accepted picture is whole: a usable size and pixel memory.
void ExpectSane(const RasterImage& image) {
  EXPECT_GE(image.width, 1);
  EXPECT_GE(image.height, 1);
  EXPECT_NE(nullptr, image.pixels);
  // Block-compressed pictures are left out because their pitch is 0.
  if (image.format.compression == 0) {
    EXPECT_GE(image.pitch, image.width * image.format.bytesPerPixel);
  }
}

TEST(DecodeImageStream, EveryTruncationIsRefusedOrWholeAndLeaksNothing) {
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Fixture& f : OneOfEachFormat()) {
    SCOPED_TRACE(f.name);
    for (size_t length = 0; length < f.file.size(); ++length) {
      SCOPED_TRACE(length);
      std::string cut = f.file.substr(0, length);
      RasterImage image;
      if (f.truncationAlwaysFails) {
        // Only the file's own decoder is held to a refusal. The chain below may accept a cut file,
        // and then the result has to be whole.
        EXPECT_EQ(-1, RunDecoder(f.decoder, cut, &image));
      }
      if (RunChain(cut, &image) == 0) {
        ExpectSane(image);
        ReleaseRasterImage(&image);
      }
      // The same through the engine's own memory stream reader.
      if (LoadRasterImage(nullptr, cut.data(), static_cast<int>(cut.size()), &image) == 0) {
        ExpectSane(image);
        ReleaseRasterImage(&image);
      }
      // ASSERT stops at the first leak; going on would report the same lost block at every later
      // length.
      ASSERT_EQ(before, tesra::core::LiveBlockCount());
    }
  }
}

TEST(DecodeImageStream, RandomDamageNeverCrashesOrLeaks) {
  // The fixed seed repeats the same damage on each run, and mt19937 gives the same sequence on
  // every platform, so a failing round can be reproduced.
  std::mt19937 random(20261215);
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Fixture& f : OneOfEachFormat()) {
    SCOPED_TRACE(f.name);
    for (int round = 0; round < 300; ++round) {
      std::string damaged = f.file;
      int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        size_t at = random() % damaged.size();
        // Three kinds of damage: a random byte, one flipped bit, or an extreme value, which tends
        // to push sizes and counts to their limits.
        switch (random() % 3) {
          case 0: damaged[at] = static_cast<char>(random()); break;
          case 1: damaged[at] ^= static_cast<char>(1 << (random() % 8)); break;
          default: damaged[at] = static_cast<char>(random() % 2 ? 0xFF : 0x00); break;
        }
      }
      RasterImage image;
      if (RunChain(damaged, &image) == 0) {
        ExpectSane(image);
        ReleaseRasterImage(&image);
      }
      ASSERT_EQ(before, tesra::core::LiveBlockCount()) << round;
    }
  }
}

// Raises the countdown by one each time until it outlasts the allocations a decode makes and the
// file decodes. Each error path that follows a failed allocation is thus taken along the way.
TEST(DecodeImageStream, EachAllocationFailingInTurnGivesMinusOneWithoutLeaks) {
  uint32_t before = tesra::core::LiveBlockCount();
  for (const Fixture& f : OneOfEachFormat()) {
    SCOPED_TRACE(f.name);
    int failures = 0;
    bool decoded = false;
    for (int countdown = 1; countdown <= 30 && !decoded; ++countdown) {
      tesra::core::SetHeapFailureCountdown(countdown);
      RasterImage image;
      int result = RunDecoder(f.decoder, f.file, &image);
      // Switched off straight after the decode, so the checks and the release below run with
      // normal allocation.
      tesra::core::SetHeapFailureCountdown(0);
      if (result == 0) {
        decoded = true;
        ReleaseRasterImage(&image);
      } else {
        ++failures;
        EXPECT_EQ(nullptr, image.pixels);
      }
      ASSERT_EQ(before, tesra::core::LiveBlockCount()) << countdown;
    }
    // Fails if 30 attempts were not enough to get past the last allocation.
    EXPECT_TRUE(decoded);
    // At least one failure proves that the countdown really reached the decoder's allocations.
    EXPECT_GE(failures, 1);
  }
}

}  // namespace
